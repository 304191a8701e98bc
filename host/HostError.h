// A failure the host reports to the person running it: one line, naming the file involved.
#pragma once

#include <stdexcept>
#include <string>

// The exit status of taskhost (documented in host/README.md).
enum HostExitCode : int {
    // The command did what was asked.
    HOST_EXIT_DONE = 0,
    // The conversion failed: the converter reported failure or threw, the dialog was cancelled,
    // an output could not be written, a plug-in could not be loaded.
    HOST_EXIT_FAILED = 1,
    // A wrong command line, or an input that cannot be read or is no valid task list.
    HOST_EXIT_USAGE = 2,
};

class CHostError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An input file that cannot be read (missing, a folder, a read error) or whose content is
// malformed: exit status 2, like a wrong command line.
class CInputError : public CHostError {
public:
    using CHostError::CHostError;
};

// A plug-in's dialog cannot be shown: no terminal, no desktop, no window for it. Exit status 2:
// the run needs another way to answer the dialog (--yes), not another try.
class CNoDialogError : public CHostError {
public:
    using CHostError::CHostError;
};

// A fault in a task-list file: "FILE: PLACE: WHAT", where the place is a line and column or a
// path into the document such as tasks[0].subtasks[2].priority.
class CTaskListError : public CInputError {
public:
    CTaskListError(const std::string& sFile, const std::string& sPlace, const std::string& sWhat)
        : CInputError(sFile + ": " + (sPlace.empty() ? "" : sPlace + ": ") + sWhat)
    {}
};
