// The options of taskhost, in one table that the parser, the help and the shell completion all
// read, so that none of them can know an option the others miss.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

enum class HostOption {
    CodePage,
    Strict,
    MaxInputSize,
    Format,
    Output,
    InPlace,
    Into,
    DryRun,
    Yes,
    Remove,
    Keep,
    From,
    Picture,
    Window,
    Look,
    Quiet,
    Progress,
    Help,
    Version,
};

struct COptionSpec {
    HostOption id;
    // "--codepage"; every option has a long name.
    const char* szLong;
    // 'o' for -o; 0 for none.
    char cShort;
    // The value's name in the help ("N", "FILE"); null for an option without a value.
    const char* szValue;
    // The one command the option belongs to; null for all of them.
    const char* szCommand;
    // What the help says, its lines separated by '\n'.
    const char* szHelp;
    // What the shell completion offers as the value: "files:EXT EXT..." (files of these
    // extensions and folders), "files" (any file), "values:A B..." (these words); null when no
    // value or nothing to offer.
    const char* szComplete;
};

std::span<const COptionSpec> HostOptionTable();

// The entry of a long name ("--codepage") or a short letter; null when there is none.
const COptionSpec* FindLongOption(std::string_view sName);
const COptionSpec* FindShortOption(char c);

// The option's names as the help writes them: "-o, --output FILE".
std::string OptionHelpNames(const COptionSpec& spec);
