// Prints every screen key of the navigation, in navigation order, one per line: the order of the
// capture mode's pictures when it is given no keys. The capture test reads its key list from here,
// so the screen table stays the only list of screens.

#include "shell/NavigationTable.h"

#include <iostream>

int main()
{
    for (const auto& stage : navigationTable())
        for (const auto& group : stage.groups)
            for (const auto& item : group.items)
                std::cout << item.screenKey << '\n';

    return 0;
}
