// The people a task is allocated to, all in one block: a task has a few, often none, and the
// block costs one pointer when there are none.
#pragma once

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "TaskTextBlock.h"

// Keeps a task's people as consecutive text entries in one block, with a count that size() reads.
// Iterators are bare pointers into that block and step from entry to entry, so assigning, adding
// or clearing names leaves earlier iterators and views dangling. Changes that add names build a
// second list and move it in at the end.
class CTaskPeople {
public:
    // Walks the names in order.
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = std::string_view;

        const_iterator() = default;
        std::string_view operator*() const { return CTaskTextBlock::Text(m_p); }
        const_iterator& operator++()
        {
            m_p = CTaskTextBlock::Next(m_p);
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
        friend class CTaskPeople;
        explicit const_iterator(const char* p) : m_p(p) {}
        const char* m_p = nullptr;
    };

    CTaskPeople() noexcept = default;
    CTaskPeople& operator=(const std::vector<std::string>& people)
    {
        CTaskPeople list;
        // One header for the block plus the entry size of each name, so a single Reserve covers
        // all the Append calls.
        std::size_t nBytes = CTaskTextBlock::kHeader;
        for (const std::string& s : people)
            nBytes += CTaskTextBlock::EntrySize(s.size());
        // An empty vector reserves nothing, and the list ends up without a block.
        if (!people.empty()) {
            list.m_block.Reserve(nBytes, kTooMany);
            for (const std::string& s : people)
                list.Append(s);
        }
        *this = std::move(list);
        return *this;
    }

    std::size_t size() const noexcept { return m_block.Count(); }
    bool empty() const noexcept { return m_block.empty(); }
    // The name at nIndex, which is below size(); ends with a 0.
    std::string_view operator[](std::size_t nIndex) const
    {
        // Entries vary in length, so this walks from the first; use the iterators to visit all
        // names.
        const_iterator it = begin();
        while (nIndex-- > 0)
            ++it;
        return *it;
    }
    const_iterator begin() const noexcept { return const_iterator(m_block.First()); }
    const_iterator end() const noexcept { return const_iterator(m_block.End()); }

    void push_back(std::string_view s)
    {
        // A first name needs room for the header too, which an empty block does not have yet.
        const std::size_t nUsed = m_block.empty() ? CTaskTextBlock::kHeader : m_block.Used();
        CTaskPeople grown;
        // The old block lives until the final move, so s may be a view of a name already in this
        // list.
        grown.m_block.Reserve(nUsed + CTaskTextBlock::EntrySize(s.size()), kTooMany, &m_block);
        grown.Append(s);
        *this = std::move(grown);
    }
    void clear() noexcept { m_block = CTaskTextBlock(); }

    friend bool operator==(const CTaskPeople& a, const CTaskPeople& b) noexcept { return a.m_block == b.m_block; }

private:
    static constexpr const char* kTooMany = "too many people for a task";

    // Into room that Reserve made.
    void Append(std::string_view s) noexcept
    {
        m_block.AppendText(s);
        // Text and count must advance together, or size() would disagree with what the iterators
        // walk over.
        m_block.AddToCount();
    }

    CTaskTextBlock m_block;
};
