// Runs a test, or a piece of one, under a chosen system code page and restores the environment's
// choice afterwards.
#pragma once

#include "CodePage.h"

class CodePageScope {
public:
    explicit CodePageScope(unsigned nCodePage) { platform::SetACPForTesting(nCodePage); }
    ~CodePageScope() { platform::SetACPForTesting(0); }
    CodePageScope(const CodePageScope&) = delete;
    CodePageScope& operator=(const CodePageScope&) = delete;
};
