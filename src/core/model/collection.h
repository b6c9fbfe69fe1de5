#pragma once
// A collection: the records of one register, in stored order. Each record is
// held by shared pointer, so the next version a save builds (a copy with one
// record more, one changed, one fewer) shares every record it leaves alone:
// copying, comparing and freeing a version of 50 000 records costs one
// pointer each, not one tree each. A record shared with another collection is
// copied on its first change through this one (only non-const access
// copies), so a held version never changes under its readers.
#include <cstdint>
#include <string>

#include <algorithm>
#include <compare>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/model/record_pool.h"
#include "core/model/record_value.h"

namespace jardinor {


class Collection;
// A held list: immutable, shared by every reader, kept alive by each.
using SharedList = std::shared_ptr<const Collection>;

class Collection {
 public:
  using Ptr = std::shared_ptr<Record>;
  using value_type = Record;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = Record&;
  using const_reference = const Record&;

  // Iteration only reads: a record is changed through operator[], front,
  // back, at, replace or replace_where, so reading a list never copies it.
  class const_iterator {
   public:
    using Base = std::vector<Ptr>::const_iterator;
    using iterator_category = std::random_access_iterator_tag;
    using iterator_concept = std::random_access_iterator_tag;
    using value_type = Record;
    using difference_type = std::ptrdiff_t;
    using reference = const Record&;
    using pointer = const Record*;

    const_iterator() = default;
    explicit const_iterator(Base it) : it_(it) {}
    reference operator*() const { return **it_; }
    pointer operator->() const { return &**it_; }
    reference operator[](difference_type n) const { return *it_[n]; }
    const_iterator& operator++() { ++it_; return *this; }
    const_iterator operator++(int) { auto at = *this; ++it_; return at; }
    const_iterator& operator--() { --it_; return *this; }
    const_iterator operator--(int) { auto at = *this; --it_; return at; }
    const_iterator& operator+=(difference_type n) { it_ += n; return *this; }
    const_iterator& operator-=(difference_type n) { it_ -= n; return *this; }
    friend const_iterator operator+(const_iterator a, difference_type n) { return a += n; }
    friend const_iterator operator+(difference_type n, const_iterator a) { return a += n; }
    friend const_iterator operator-(const_iterator a, difference_type n) { return a -= n; }
    difference_type operator-(const const_iterator& o) const { return it_ - o.it_; }
    bool operator==(const const_iterator& o) const { return it_ == o.it_; }
    std::strong_ordering operator<=>(const const_iterator& o) const { return it_ <=> o.it_; }
    Base base() const { return it_; }

   private:
    Base it_{};
  };
  using iterator = const_iterator;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;
  using reverse_iterator = const_reverse_iterator;

  Collection() = default;
  Collection(std::initializer_list<Record> records) {
    items_.reserve(records.size());
    for (const auto& r : records) items_.push_back(make(r));
  }
  template <std::input_iterator It>
    requires std::convertible_to<std::iter_reference_t<It>, const Record&>
  Collection(It first, It last) {
    for (; first != last; ++first) items_.push_back(make(*first));
  }
  // Records of another collection: shared, not copied.
  Collection(const_iterator first, const_iterator last) : items_(first.base(), last.base()) {}

  size_type size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  void reserve(size_type n) { items_.reserve(n); }
  void clear() { items_.clear(); }

  const Record& operator[](size_type i) const { return *items_[i]; }
  Record& operator[](size_type i) { return own(items_[i]); }
  const Record& at(size_type i) const { return *items_.at(i); }
  Record& at(size_type i) { return own(items_.at(i)); }
  const Record& front() const { return *items_.front(); }
  Record& front() { return own(items_.front()); }
  const Record& back() const { return *items_.back(); }
  Record& back() { return own(items_.back()); }

  const_iterator begin() const { return const_iterator(items_.begin()); }
  const_iterator end() const { return const_iterator(items_.end()); }
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const { return end(); }
  const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }
  const_reverse_iterator crbegin() const { return rbegin(); }
  const_reverse_iterator crend() const { return rend(); }

  void push_back(const Record& r) { items_.push_back(make(r)); }
  void push_back(Record&& r) { items_.push_back(make(std::move(r))); }
  template <class... Args>
  Record& emplace_back(Args&&... args) {
    return *items_.emplace_back(make(std::forward<Args>(args)...));
  }
  void pop_back() { items_.pop_back(); }
  iterator insert(const_iterator at, const Record& r) { return insert(at, Record(r)); }
  iterator insert(const_iterator at, Record&& r) {
    return iterator(items_.insert(at.base(), make(std::move(r))));
  }
  // Records of another collection: shared, not copied.
  iterator insert(const_iterator at, const_iterator first, const_iterator last) {
    return iterator(items_.insert(at.base(), first.base(), last.base()));
  }
  template <std::input_iterator It>
  iterator insert(const_iterator at, It first, It last) {
    std::vector<Ptr> fresh;
    for (; first != last; ++first) fresh.push_back(make(*first));
    return iterator(items_.insert(at.base(), fresh.begin(), fresh.end()));
  }
  // Another collection's records, shared rather than copied.
  void append(const Collection& other) { items_.insert(items_.end(), other.items_.begin(), other.items_.end()); }
  void append_from(const Collection& other, size_type i) { items_.push_back(other.items_[i]); }
  iterator erase(const_iterator at) { return iterator(items_.erase(at.base())); }
  iterator erase(const_iterator first, const_iterator last) {
    return iterator(items_.erase(first.base(), last.base()));
  }
  void swap(Collection& o) noexcept { items_.swap(o.items_); }
  // Puts `r` in place of record i (the one replaced is not copied first).
  void replace(size_type i, Record r) { items_[i] = make(std::move(r)); }
  // Reorders the records themselves, moving pointers only.
  void reverse() { std::reverse(items_.begin(), items_.end()); }
  template <class Less>
  void stable_sort(Less less) {
    std::stable_sort(items_.begin(), items_.end(), [&](const Ptr& a, const Ptr& b) { return less(*a, *b); });
  }
  void swap_records(size_type i, size_type j) { std::swap(items_[i], items_[j]); }

  // Whether record i of this collection is record j of `other` itself (the
  // same object, shared by both versions), not merely an equal one.
  bool shares(size_type i, const Collection& other, size_type j) const { return items_[i] == other.items_[j]; }

  friend bool operator==(const Collection& a, const Collection& b) {
    if (a.items_.size() != b.items_.size()) return false;
    for (size_type i = 0; i < a.items_.size(); ++i)
      if (a.items_[i] != b.items_[i] && !(*a.items_[i] == *b.items_[i])) return false;
    return true;
  }

 private:
  template <class... Args>
  static Ptr make(Args&&... args) {
    return std::allocate_shared<Record>(model::RecordAllocator<Record>{}, std::forward<Args>(args)...);
  }
  // A record about to change through this collection: copied first when
  // another collection holds it too.
  static Record& own(Ptr& p) {
    if (p.use_count() > 1) p = make(*p);
    return *p;
  }

  std::vector<Ptr> items_;
};

// A list that may be absent, read as a list: an absent one is empty.
inline const Collection& or_empty(const Collection* list) {
  static const Collection none;
  return list ? *list : none;
}
inline const Collection& or_empty(const SharedList& list) { return or_empty(list.get()); }

inline void swap(Collection& a, Collection& b) noexcept { a.swap(b); }

// Puts `change(record)` in place of every record `pred` accepts, reading
// each without copying it; returns how many were replaced.
template <class Pred, class Change>
std::size_t replace_where(Collection& c, Pred pred, Change change) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < c.size(); ++i) {
    const Record& r = std::as_const(c)[i];
    if (!pred(r)) continue;
    c.replace(i, change(r));
    ++n;
  }
  return n;
}

// The records `pred` accepts, shared with `c` rather than copied.
template <class Pred>
Collection kept_where(const Collection& c, Pred pred) {
  Collection kept;
  kept.reserve(c.size() + 1);  // room for the record a save usually adds
  for (std::size_t i = 0; i < c.size(); ++i)
    if (pred(c[i])) kept.append_from(c, i);
  return kept;
}

// Removes the records `pred` accepts (read without copying them); returns how
// many were removed.
template <class Pred>
std::size_t erase_if(Collection& c, Pred pred) {
  Collection kept = kept_where(c, [&](const Record& r) { return !pred(r); });
  const std::size_t removed = c.size() - kept.size();
  c.swap(kept);
  return removed;
}

// The position of the first record `pred` accepts, read without copying.
template <class Pred>
std::optional<std::size_t> position_where(const Collection& c, Pred pred) {
  for (std::size_t i = 0; i < c.size(); ++i)
    if (pred(c[i])) return i;
  return std::nullopt;
}

// As a JSON array (a copy of every record), and back.
void to_json(Record& j, const Collection& c);
void from_json(const Record& j, Collection& c);

}  // namespace jardinor
