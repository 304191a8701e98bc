// A task's named attributes, all in one block ordered by name: one null pointer where a task has
// none, and no allocation per name or value where it has some, as tasks have a few at most.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "TaskTextBlock.h"

class CTaskAttributes {
public:
    using value_type = std::pair<std::string_view, std::string_view>;

    // Walks the attributes by name; each text ends with a 0.
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = CTaskAttributes::value_type;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = value_type;

        const_iterator() = default;
        value_type operator*() const
        {
            return {CTaskTextBlock::Text(m_p), CTaskTextBlock::Text(CTaskTextBlock::Next(m_p))};
        }
        const_iterator& operator++()
        {
            m_p = CTaskTextBlock::Next(CTaskTextBlock::Next(m_p));
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator old = *this;
            ++*this;
            return old;
        }
        bool operator==(const const_iterator&) const = default;

    private:
        friend class CTaskAttributes;
        explicit const_iterator(const char* p) : m_p(p) {}
        const char* m_p = nullptr;
    };

    CTaskAttributes() noexcept = default;
    // The map's order is the block's order.
    CTaskAttributes& operator=(const std::map<std::string, std::string>& attributes)
    {
        std::size_t nBytes = CTaskTextBlock::kHeader;
        for (const auto& [sName, sValue] : attributes)
            nBytes += CTaskTextBlock::EntrySize(sName.size()) + CTaskTextBlock::EntrySize(sValue.size());
        CTaskAttributes packed;
        if (!attributes.empty()) {
            packed.m_block.Reserve(nBytes, kTooLong);
            for (const auto& [sName, sValue] : attributes)
                packed.Append(sName, sValue);
        }
        *this = std::move(packed);
        return *this;
    }

    bool empty() const noexcept { return m_block.empty(); }
    std::size_t size() const noexcept { return m_block.Count(); }
    const_iterator begin() const noexcept { return const_iterator(m_block.First()); }
    const_iterator end() const noexcept { return const_iterator(m_block.End()); }
    // The value of sName, or null when the task has no such attribute.
    const char* Find(std::string_view sName) const noexcept
    {
        for (const char *p = m_block.First(), *pEnd = m_block.End(); p != pEnd;
             p = CTaskTextBlock::Next(CTaskTextBlock::Next(p))) {
            if (CTaskTextBlock::Text(p) == sName)
                return CTaskTextBlock::Next(p) + sizeof(std::uint32_t);
        }
        return nullptr;
    }
    // Adds sName or replaces its value.
    void Set(std::string_view sName, std::string_view sValue)
    {
        using B = CTaskTextBlock;
        std::size_t nBytes = B::kHeader + B::EntrySize(sName.size()) + B::EntrySize(sValue.size());
        for (auto [sOldName, sOldValue] : *this) {
            if (sOldName != sName)
                nBytes += B::EntrySize(sOldName.size()) + B::EntrySize(sOldValue.size());
        }
        CTaskAttributes changed;
        changed.m_block.Reserve(nBytes, kTooLong);
        bool bDone = false;
        for (auto [sOldName, sOldValue] : *this) {
            if (!bDone && sName <= sOldName) {
                changed.Append(sName, sValue);
                bDone = true;
            }
            if (sOldName != sName)
                changed.Append(sOldName, sOldValue);
        }
        if (!bDone)
            changed.Append(sName, sValue);
        *this = std::move(changed);
    }

    friend bool operator==(const CTaskAttributes& a, const CTaskAttributes& b) noexcept
    {
        return a.m_block == b.m_block;
    }

private:
    static constexpr const char* kTooLong = "attributes too long for a task";

    // Into room that Reserve made.
    void Append(std::string_view sName, std::string_view sValue) noexcept
    {
        m_block.AppendText(sName);
        m_block.AppendText(sValue);
        m_block.AddToCount();
    }

    CTaskTextBlock m_block;
};
