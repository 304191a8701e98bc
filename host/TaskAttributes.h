// A task's named attributes: a map only where a task has any, one null pointer elsewhere, as
// most tasks have none.
#pragma once

#include <map>
#include <memory>
#include <string>

class CTaskAttributes {
public:
    using Map = std::map<std::string, std::string>;
    using const_iterator = Map::const_iterator;

    CTaskAttributes() noexcept = default;
    CTaskAttributes(const CTaskAttributes& other)
        : m_pMap(other.m_pMap ? std::make_unique<Map>(*other.m_pMap) : nullptr)
    {}
    CTaskAttributes(CTaskAttributes&&) noexcept = default;
    CTaskAttributes& operator=(const CTaskAttributes& other)
    {
        if (this != &other)
            m_pMap = other.m_pMap ? std::make_unique<Map>(*other.m_pMap) : nullptr;
        return *this;
    }
    CTaskAttributes& operator=(CTaskAttributes&&) noexcept = default;
    CTaskAttributes& operator=(Map&& attributes)
    {
        m_pMap = attributes.empty() ? nullptr : std::make_unique<Map>(std::move(attributes));
        return *this;
    }

    bool empty() const noexcept { return !m_pMap || m_pMap->empty(); }
    std::size_t size() const noexcept { return m_pMap ? m_pMap->size() : 0; }
    const_iterator begin() const noexcept { return Items().begin(); }
    const_iterator end() const noexcept { return Items().end(); }
    const_iterator find(const std::string& sName) const { return Items().find(sName); }
    // The value of sName, made empty when there was none.
    std::string& operator[](const std::string& sName)
    {
        if (!m_pMap)
            m_pMap = std::make_unique<Map>();
        return (*m_pMap)[sName];
    }

    friend bool operator==(const CTaskAttributes& a, const CTaskAttributes& b) { return a.Items() == b.Items(); }

private:
    const Map& Items() const noexcept
    {
        static const Map empty;
        return m_pMap ? *m_pMap : empty;
    }

    std::unique_ptr<Map> m_pMap;
};
