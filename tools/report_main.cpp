// volmar-report: the drive tables, or the tree of one drive or directory, as
// text on standard output. Needs no display.
//
//   volmar-report                      the three drive tables
//   volmar-report --tree TARGET [--depth N] [--figures] [--select PATH]

#include <iostream>
#include <string>
#include <vector>

#include "drives/drive_tables.h"
#include "drives/inventory.h"
#include "tools/drive_report.h"
#include "tools/tree_report.h"

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        volmar::BuildDriveInventory();
        volmar::BuildDriveTables();
        volmar::PrintDriveTables(std::cout, volmar::TheDriveTables());
        return 0;
    }
    if (args.front() == "--tree") {
        args.erase(args.begin());
        return volmar::RunTreeReport(args, std::cout, std::cerr);
    }
    std::cerr << "Aufruf: volmar-report [--tree ZIEL [--depth N] [--figures] [--select PFAD]]\n";
    return 2;
}
