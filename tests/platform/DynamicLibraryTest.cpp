/*
 * Loads the visual styles library through the Windows-style calls and checks name mapping,
 * function lookup and reference counting. A module handle comes from LoadLibraryA or LoadLibraryW,
 * serves GetProcAddress, and needs one FreeLibrary for each load. Failures show as null or false,
 * and an environment variable can hide chosen functions from the lookup.
 */
#include "DynamicLibrary.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace platform;

TEST(DynamicLibraryTest, WindowsNameOfTheVisualStylesLibraryLoadsOursBesideTheCaller)
{
    // Letter case, a missing extension and a Windows folder in front must not matter to the
    // mapping.
    for (const char* szName : {"UxTheme.dll", "uxtheme", "C:\\Windows\\System32\\UXTHEME.DLL"}) {
        HMODULE h = LoadLibraryA(szName);
        ASSERT_NE(nullptr, h) << szName;
        EXPECT_NE(nullptr, GetProcAddress(h, "DrawThemeBackground"));
        EXPECT_EQ(nullptr, GetProcAddress(h, "NoSuchFunction"));
        EXPECT_EQ(nullptr, GetProcAddress(h, nullptr));
        EXPECT_TRUE(FreeLibrary(h));
    }
    const char16_t szWide[] = u"UxTheme.dll";
    HMODULE hWide = LoadLibraryW(szWide);
    HMODULE hAgain = LoadLibraryA("UxTheme.dll");
    EXPECT_NE(nullptr, hWide);
    EXPECT_EQ(hWide, hAgain) << "one module, counted twice";
    EXPECT_TRUE(FreeLibrary(hAgain));
    EXPECT_NE(nullptr, GetProcAddress(hWide, "IsThemeActive")) << "still loaded";
    EXPECT_TRUE(FreeLibrary(hWide));
    // Two loads allow two frees. The third finds nothing left to release and reports false.
    EXPECT_FALSE(FreeLibrary(hWide));
    EXPECT_STREQ("libuxtheme.so", MapWindowsLibraryName("UXTHEME.dll"));
}

TEST(DynamicLibraryTest, MissingLibrariesAndHiddenFunctionsAreNull)
{
    EXPECT_EQ(nullptr, LoadLibraryA("NoSuchLibrary.dll"));
    EXPECT_EQ(nullptr, LoadLibraryA("kernel32.dll")) << "a Windows name without a mapping";
    EXPECT_EQ(nullptr, LoadLibraryA(""));
    EXPECT_EQ(nullptr, LoadLibraryA(nullptr));
    EXPECT_EQ(nullptr, GetProcAddress(nullptr, "IsThemeActive"));

    HMODULE h = LoadLibraryA("UxTheme.dll");
    ASSERT_NE(nullptr, h);
    // The list is split at the comma, and the blank after it is not part of the second name.
    // Functions not listed are still found.
    setenv("TASKCONV_UXTHEME_HIDE", "DrawThemeBackground, GetThemePartSize", 1);
    EXPECT_EQ(nullptr, GetProcAddress(h, "DrawThemeBackground"));
    EXPECT_EQ(nullptr, GetProcAddress(h, "GetThemePartSize"));
    EXPECT_NE(nullptr, GetProcAddress(h, "OpenThemeData"));
    unsetenv("TASKCONV_UXTHEME_HIDE");
    EXPECT_NE(nullptr, GetProcAddress(h, "DrawThemeBackground")) << "read at every call";
    FreeLibrary(h);
}
