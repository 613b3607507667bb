#pragma once

#include "session/model/Measurement.h"

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <vector>

namespace Session
{
    // A list of sweep results held shared and never changed: a copy of the list copies pointers,
    // never curves, so a snapshot of the session, its restore into the model and a record handed to
    // a worker cost no more than the list's length. It reads as a list of Measurement; a take is
    // replaced, never written in place. Every entry is present (a null pointer handed in is left
    // out).
    class Takes
    {
    public:
        using Shared = std::shared_ptr<const Measurement>;

        class const_iterator
        {
        public:
            using iterator_category = std::random_access_iterator_tag;
            using value_type = Measurement;
            using difference_type = std::ptrdiff_t;
            using pointer = const Measurement*;
            using reference = const Measurement&;

            const_iterator() = default;
            explicit const_iterator (std::vector<Shared>::const_iterator at) : it (at) {}

            reference operator*() const { return **it; }
            pointer operator->() const { return it->get(); }
            reference operator[] (difference_type n) const { return *it[n]; }

            const_iterator& operator++() { ++it; return *this; }
            const_iterator operator++ (int) { auto was = *this; ++it; return was; }
            const_iterator& operator--() { --it; return *this; }
            const_iterator operator-- (int) { auto was = *this; --it; return was; }
            const_iterator& operator+= (difference_type n) { it += n; return *this; }
            const_iterator& operator-= (difference_type n) { it -= n; return *this; }
            friend const_iterator operator+ (const_iterator a, difference_type n) { return a += n; }
            friend const_iterator operator+ (difference_type n, const_iterator a) { return a += n; }
            friend const_iterator operator- (const_iterator a, difference_type n) { return a -= n; }
            friend difference_type operator- (const const_iterator& a, const const_iterator& b) { return a.it - b.it; }

            friend bool operator== (const const_iterator& a, const const_iterator& b) { return a.it == b.it; }
            friend bool operator!= (const const_iterator& a, const const_iterator& b) { return a.it != b.it; }
            friend bool operator< (const const_iterator& a, const const_iterator& b) { return a.it < b.it; }
            friend bool operator> (const const_iterator& a, const const_iterator& b) { return a.it > b.it; }
            friend bool operator<= (const const_iterator& a, const const_iterator& b) { return a.it <= b.it; }
            friend bool operator>= (const const_iterator& a, const const_iterator& b) { return a.it >= b.it; }

        private:
            std::vector<Shared>::const_iterator it;
        };

        using iterator = const_iterator;
        using value_type = Measurement;
        using size_type = std::size_t;

        Takes() = default;
        Takes (std::vector<Shared> takes) : list (std::move (takes)) { dropMissing(); }
        Takes (std::initializer_list<Measurement> records) { for (const auto& r : records) push_back (r); }
        Takes (const std::vector<Measurement>& records) { reserve (records.size()); for (const auto& r : records) push_back (r); }

        // Shares a copy of the record: for lists built one record at a time (files, tests).
        void push_back (Measurement record) { list.push_back (std::make_shared<const Measurement> (std::move (record))); }
        void push_back (Shared record) { if (record != nullptr) list.push_back (std::move (record)); }
        void reserve (size_type n) { list.reserve (n); }
        void clear() noexcept { list.clear(); }
        void pop_back() { list.pop_back(); }

        // The entry at index replaced by another record (a copy shared): the old take stays as it
        // was for whoever still holds it.
        void replace (size_type index, Measurement record) { list.at (index) = std::make_shared<const Measurement> (std::move (record)); }

        // A copy of the entry at index, put in its place, to write to: for building a list (files,
        // tests). Whoever shared the list before keeps the take as it was; the reference holds only
        // until the list is shared or edited again.
        Measurement& edit (size_type index)
        {
            auto fresh = std::make_shared<Measurement> (*list.at (index));
            list[index] = fresh;
            return *fresh;
        }

        size_type size() const noexcept { return list.size(); }
        bool empty() const noexcept { return list.empty(); }
        const Measurement& operator[] (size_type index) const { return *list[index]; }
        const Measurement& front() const { return *list.front(); }
        const Measurement& back() const { return *list.back(); }
        const_iterator begin() const noexcept { return const_iterator (list.begin()); }
        const_iterator end() const noexcept { return const_iterator (list.end()); }

        // The takes themselves, to hand on without a copy of a curve.
        const std::vector<Shared>& shared() const noexcept { return list; }

        // A plain list of copies, for readers that take one (copies every curve).
        std::vector<Measurement> copies() const { return { begin(), end() }; }

    private:
        std::vector<Shared> list;

        void dropMissing()
        {
            list.erase (std::remove (list.begin(), list.end(), nullptr), list.end());
        }
    };
}
