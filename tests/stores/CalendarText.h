// iCalendar texts for the store tests.
#pragma once

#include <string>

// A zone of the file's own, named so that the system's database cannot know it.
inline const char* const kOwnZone = "BEGIN:VTIMEZONE\r\n"
                                    "TZID:Test/PlusFiveThirty\r\n"
                                    "BEGIN:STANDARD\r\n"
                                    "DTSTART:19700101T000000\r\n"
                                    "TZOFFSETFROM:+0530\r\n"
                                    "TZOFFSETTO:+0530\r\n"
                                    "END:STANDARD\r\n"
                                    "END:VTIMEZONE\r\n";

// A calendar of the components given, with kOwnZone.
inline std::string Calendar(const std::string& sComponents)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Tasks//EN\r\n" + std::string(kOwnZone) +
           sComponents + "END:VCALENDAR\r\n";
}
