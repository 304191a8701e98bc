// A failure the host reports to the person running it: one line, naming the file involved.
#pragma once

#include <stdexcept>
#include <string>

class CHostError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A fault in a task-list file: "FILE: PLACE: WHAT", where the place is a line and column or a
// path into the document such as tasks[0].subtasks[2].priority.
class CTaskListError : public CHostError {
public:
    CTaskListError(const std::string& sFile, const std::string& sPlace, const std::string& sWhat)
        : CHostError(sFile + ": " + (sPlace.empty() ? "" : sPlace + ": ") + sWhat)
    {}
};
