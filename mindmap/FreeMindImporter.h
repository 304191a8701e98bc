#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "TaskConverter.h"

class CXmlElement;

class CFreeMindImporter : public ITaskImporter {
public:
    CFreeMindImporter() = default;

    void Release() override;
    const char* GetMenuText() const override;
    const char* GetFileFilter() const override;
    const char* GetDefaultExtension() const override;
    // Adds one task per node below the map's first node; false when the host has no
    // ITaskTreeEx, the file is no map, or the host refuses a task.
    bool Import(const char* szSourcePath, ITaskTree* pDest) override;

    virtual ~CFreeMindImporter() = default;

    // The title of a node: TEXT, else the text of its first non-empty "NODE" rich content, else
    // Freeplane's LOCALIZED_TEXT.
    static std::string GetNodeTitle(const CXmlElement* pNode);
    // The comments of a node: the text of its last "NOTE" rich content, else the "Comments"
    // attribute; the attribute's exact text when the note is what we export for it.
    static std::string GetNodeComments(const CXmlElement* pNode);

private:
    // What one import gathers beyond single tasks: the host's people setter, the exported id of
    // each task, and the dependencies, set once every task exists.
    struct CImportLinks {
        ITaskTree* pDest = nullptr;
        bool bAskedForPeople = false;
        ITaskTreeEx2* pPeople = nullptr;
        // In document order; sorted by id (the first of an id first) before the dependencies
        // are set.
        std::vector<std::pair<std::uint32_t, TaskHandle>> tasks;
        std::vector<std::pair<TaskHandle, std::string>> dependencies;
        // Room for the walks over a node's icons, kept from one node to the next.
        std::vector<const CXmlElement*> walk;
    };
    // Creates the task of pNode under hParent with its subtree, then does the same for each
    // following node of the same parent; false as soon as the host refuses a task.
    bool ImportNode(CXmlElement* pNode, ITaskTreeEx* pTree, TaskHandle hParent, CImportLinks& links);
    // Creates one task with all its fields; 0 when the host refuses it.
    TaskHandle ImportOneNode(CXmlElement* pNode, ITaskTreeEx* pTree, TaskHandle hParent, CImportLinks& links);
    static void ApplyDependencies(ITaskTreeEx* pTree, const CImportLinks& links);

    static time32_t GetTimeAttribute(const CXmlElement* pNode, const char* szName);
    static COLORREF GetColorAttribute(const CXmlElement* pNode, const char* szName);
    // A node's "attribute" children, read once for all the names asked for (an EAttribute each).
    class CAttributes;
    static std::string GetNodeComments(const CXmlElement* pNode, const CAttributes& attributes);
    static int GetAttributeInt(const CAttributes& attributes, int nAttribute);
    static BOOL GetAttributeBool(const CAttributes& attributes, int nAttribute);
    static double GetAttributeDouble(const CAttributes& attributes, int nAttribute);
};
