// The suites' main on Windows: COM is initialised on the thread, as a host does before it calls
// a converter (the DOM component is created through COM).
#include <gtest/gtest.h>
#include <objbase.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (FAILED(CoInitialize(nullptr)))
        return 2;
    int nResult = RUN_ALL_TESTS();
    CoUninitialize();
    return nResult;
}
