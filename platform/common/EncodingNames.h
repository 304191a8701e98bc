// The encoding names of the code pages known here, as XML declarations and the IANA registry
// write them; the first of each code page is the one we write.
#pragma once

namespace platform {

struct EncodingName {
    const char* szName;
    unsigned nCodePage;
};

inline constexpr EncodingName ENCODING_NAMES[] = {
    {"UTF-8", 65001},       {"UTF8", 65001},        {"windows-1250", 1250},    {"cp1250", 1250},
    {"x-cp1250", 1250},     {"windows-1251", 1251}, {"cp1251", 1251},          {"x-cp1251", 1251},
    {"windows-1252", 1252}, {"cp1252", 1252},       {"x-cp1252", 1252},        {"windows-1253", 1253},
    {"cp1253", 1253},       {"x-cp1253", 1253},     {"windows-1254", 1254},    {"cp1254", 1254},
    {"x-cp1254", 1254},     {"windows-1255", 1255}, {"cp1255", 1255},          {"x-cp1255", 1255},
    {"windows-1256", 1256}, {"cp1256", 1256},       {"x-cp1256", 1256},        {"windows-1257", 1257},
    {"cp1257", 1257},       {"x-cp1257", 1257},     {"windows-1258", 1258},    {"cp1258", 1258},
    {"x-cp1258", 1258},     {"ISO-8859-1", 28591},  {"ISO_8859-1", 28591},     {"ISO8859-1", 28591},
    {"latin1", 28591},      {"l1", 28591},          {"iso-ir-100", 28591},     {"ISO_8859-1:1987", 28591},
    {"IBM819", 28591},      {"CP819", 28591},       {"ISO-8859-15", 28605},    {"ISO_8859-15", 28605},
    {"ISO8859-15", 28605},  {"latin-9", 28605},     {"latin9", 28605},         {"US-ASCII", 20127},
    {"ASCII", 20127},       {"us", 20127},          {"ANSI_X3.4-1968", 20127}, {"iso-ir-6", 20127},
    {"ISO646-US", 20127},   {"cp367", 20127},       {"IBM367", 20127},
};

}  // namespace platform
