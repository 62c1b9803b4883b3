#pragma once

#include <string>
#include <vector>

// The documents "Add All Docx Files In Folder" must find below `top`, in their order, worked
// out independently of the program's code (std::filesystem, one rule at a time): folders
// breadth first in listing order, symbolic links and unsafe or unreadable folders left out;
// files matching *.docx (any case) that can be opened, not named "~...", and not hidden +
// archive (a hidden regular file its owner may write).
std::vector<std::string> referenceScan(const std::string& top);
