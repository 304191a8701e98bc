// taskhost-completion: prints the bash completion of taskhost, made from its option table.
#include <iostream>

#include "CompletionScript.h"

int main()
{
    std::cout << BashCompletionScript();
    return std::cout.flush() ? 0 : 1;
}
