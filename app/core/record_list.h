#pragma once
// An immutable list of records shared by pointer. Copying a list copies one pointer, and a
// copy keeps every record of the list alive, where it lies, for as long as it is kept,
// whatever replaces the list it was taken from. Each record is held once behind a count of
// its own, so a list made from another shares the records it keeps instead of copying or
// moving them. Nothing changes a list or its records once made: threads may read one
// together, and the last copy may be dropped on any thread.

#include <boost/json.hpp>

#include <compare>
#include <cstddef>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

class RecordList {
 public:
  using Object = boost::json::object;
  using Held = std::shared_ptr<const Object>;
  using value_type = Object;
  using size_type = std::size_t;

  // Reads the list's records by position.
  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = Object;
    using difference_type = std::ptrdiff_t;
    using pointer = const Object*;
    using reference = const Object&;
    const_iterator() = default;
    const_iterator(const RecordList* list, std::size_t at) : list_(list), at_(at) {}
    const Object& operator*() const { return (*list_)[at_]; }
    const Object* operator->() const { return &(*list_)[at_]; }
    const Object& operator[](difference_type n) const { return (*list_)[std::size_t(difference_type(at_) + n)]; }
    const_iterator& operator++() { return ++at_, *this; }
    const_iterator operator++(int) { return {list_, at_++}; }
    const_iterator& operator--() { return --at_, *this; }
    const_iterator operator--(int) { return {list_, at_--}; }
    const_iterator& operator+=(difference_type n) { return at_ = std::size_t(difference_type(at_) + n), *this; }
    const_iterator& operator-=(difference_type n) { return *this += -n; }
    friend const_iterator operator+(const_iterator i, difference_type n) { return i += n; }
    friend const_iterator operator+(difference_type n, const_iterator i) { return i += n; }
    friend const_iterator operator-(const_iterator i, difference_type n) { return i -= n; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
      return difference_type(a.at_) - difference_type(b.at_);
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.at_ == b.at_; }
    friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.at_ <=> b.at_; }

   private:
    const RecordList* list_ = nullptr;
    std::size_t at_ = 0;
  };
  using iterator = const_iterator;

  RecordList() = default;
  // Every record must be there (none null).
  explicit RecordList(std::vector<Held> records)
      : records_(records.empty() ? nullptr : std::make_shared<const std::vector<Held>>(std::move(records))) {}
  // Records of their own, each moved behind its count.
  static RecordList of(std::vector<Object> records) {
    std::vector<Held> held;
    held.reserve(records.size());
    for (Object& record : records) held.push_back(std::make_shared<const Object>(std::move(record)));
    return RecordList(std::move(held));
  }
  // A list that reads the records of `records` where they lie at each read, as that vector
  // is then (kept and changed by its owner, who keeps it longer than the list): for code
  // that keeps its records in a vector of its own. It holds none of them.
  static RecordList reading(const std::vector<Object>& records) {
    RecordList list;
    list.reading_ = &records;
    return list;
  }

  std::size_t size() const { return reading_ ? reading_->size() : records_ ? records_->size() : 0; }
  bool empty() const { return size() == 0; }
  const Object& operator[](std::size_t i) const { return reading_ ? (*reading_)[i] : *(*records_)[i]; }
  const Object& front() const { return (*this)[0]; }
  const Object& back() const { return (*this)[size() - 1]; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }
  // The count that holds the record at i (not of a reading list): a copy keeps that
  // record alone alive.
  const Held& held(std::size_t i) const { return (*records_)[i]; }
  // The same list (not one of the same records made apart): copies of one list.
  bool sameAs(const RecordList& other) const { return records_ == other.records_ && reading_ == other.reading_; }
  // What tells the list (sameAs) while it is kept: none for an empty one.
  const void* identity() const { return reading_ ? static_cast<const void*>(reading_) : records_.get(); }

 private:
  std::shared_ptr<const std::vector<Held>> records_;
  const std::vector<Object>* reading_ = nullptr;
};
