#pragma once
// A stored value: null, a boolean, a number, a text, a list or an object whose
// fields keep their order. Sized to what registers hold: 16 bytes a value,
// texts of up to 15 bytes inside it, field names shared by every record that
// uses them, and an object read from a stored text kept in one allocation
// (its fields and their longer texts together). Copies are deep, as records
// are immutable once held and copied only to build a changed one.
//
// Reading and writing the JSON text lives in the store's codec; this header
// knows nothing of it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iosfwd>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace jardinor {

namespace model {
struct FieldName;  // an interned field name, alive for the whole run
}  // namespace model

class Record {
 public:
  enum class value_t : std::uint8_t {
    null, object, array, string, boolean, number_integer, number_unsigned, number_float, discarded
  };
  // Raised where a value is asked as what it is not (a text read as a number).
  struct type_error : std::logic_error {
    using std::logic_error::logic_error;
  };

  Record() noexcept { set_kind(kNull); }
  Record(std::nullptr_t) noexcept : Record() {}
  Record(bool b) noexcept { set_kind(kBool); raw_[0] = b; }
  template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>)
  Record(T n) noexcept {
    if constexpr (std::is_signed_v<T>) {
      put<std::int64_t>(static_cast<std::int64_t>(n));
      set_kind(kInt);
    } else {
      put<std::uint64_t>(static_cast<std::uint64_t>(n));
      set_kind(kUint);
    }
  }
  template <class T>
    requires std::is_floating_point_v<T>
  Record(T d) noexcept {
    put<double>(static_cast<double>(d));
    set_kind(kDouble);
  }
  Record(std::string_view s) { set_text(s); }
  Record(const char* s) { set_text(s ? std::string_view(s) : std::string_view()); }
  Record(const std::string& s) { set_text(s); }
  // An initializer list of [text, value] pairs is an object, any other a list.
  Record(std::initializer_list<Record> init);
  template <class T>
    requires std::is_constructible_v<Record, const T&>
  Record(const std::vector<T>& items) : Record(array()) {
    reserve(items.size());
    for (const auto& e : items) push_back(Record(e));
  }

  // Any type with a to_json(Record&, const T&) beside it (a collection).
  template <class T>
    requires(!std::is_same_v<T, Record> && requires(Record& j, const T& t) { to_json(j, t); })
  Record(const T& t) : Record() { to_json(*this, t); }

  Record(const Record& o) { copy_from(o); }
  // A text kept in its object's block is copied out when it moves away
  // from it, so no value ever points into a block it does not live in.
  Record(Record&& o) noexcept {
    if (o.kind() == kInBlock) o.own_text();
    std::memcpy(raw_, o.raw_, sizeof raw_);
    o.set_kind(kNull);
  }
  Record& operator=(const Record& o) {
    if (this != &o) take(Record(o));
    return *this;
  }
  Record& operator=(Record&& o) noexcept {
    if (this != &o) take(Record(std::move(o)));
    return *this;
  }
  ~Record() {
    if (kind() >= kHeap) release();
  }
  void swap(Record& o) noexcept {
    if (kind() == kInBlock) own_text();
    if (o.kind() == kInBlock) o.own_text();
    unsigned char t[16];
    std::memcpy(t, raw_, 16);
    std::memcpy(raw_, o.raw_, 16);
    std::memcpy(o.raw_, t, 16);
  }

  static Record object() { return Record(kObject); }
  static Record object(std::initializer_list<Record> pairs);
  static Record array() { return Record(kArray); }
  static Record array(std::initializer_list<Record> items);
  // A value the text reader gives back when a text is not JSON and the
  // caller asked for no exception.
  static Record discarded() { return Record(kDiscarded); }
  // The JSON reader and writer (the store's codec).
  static Record parse(std::string_view text, std::nullptr_t = nullptr, bool allow_exceptions = true);
  template <class It>
  static Record parse(It first, It last, std::nullptr_t = nullptr, bool allow_exceptions = true) {
    std::string text(first, last);
    return parse(std::string_view(text), nullptr, allow_exceptions);
  }
  std::string dump(int indent = -1) const;

  value_t type() const noexcept;
  const char* type_name() const noexcept;
  bool is_null() const noexcept { return kind() == kNull; }
  bool is_boolean() const noexcept { return kind() == kBool; }
  bool is_number() const noexcept { return kind() == kInt || kind() == kUint || kind() == kDouble; }
  bool is_number_integer() const noexcept { return kind() == kInt || kind() == kUint; }
  bool is_number_unsigned() const noexcept { return kind() == kUint; }
  bool is_number_float() const noexcept { return kind() == kDouble; }
  bool is_string() const noexcept { return kind() == kInline || kind() == kHeap || kind() == kInBlock; }
  bool is_object() const noexcept { return kind() == kObject; }
  bool is_array() const noexcept { return kind() == kArray; }
  bool is_discarded() const noexcept { return kind() == kDiscarded; }

  // The text, in place (valid while the value lives unchanged); "" when this
  // is not a text.
  std::string_view text() const noexcept {
    switch (kind()) {
      case kInline: return {reinterpret_cast<const char*>(raw_), static_cast<std::size_t>(raw_[15] >> 4)};
      case kHeap:
      case kInBlock: return {load<const char*>(0), load<std::uint32_t>(8)};
      default: return {};
    }
  }

  // As nlohmann's get: numbers convert between kinds, anything else must be
  // what it is asked as (type_error otherwise).
  template <class T>
  T get() const {
    if constexpr (std::is_same_v<T, Record>) {
      return *this;
    } else if constexpr (std::is_same_v<T, std::string>) {
      if (!is_string()) throw type_error(std::string("type must be string, but is ") + type_name());
      return std::string(text());
    } else if constexpr (std::is_same_v<T, std::string_view>) {
      if (!is_string()) throw type_error(std::string("type must be string, but is ") + type_name());
      return text();
    } else if constexpr (std::is_same_v<T, bool>) {
      if (!is_boolean()) throw type_error(std::string("type must be boolean, but is ") + type_name());
      return raw_[0] != 0;
    } else if constexpr (std::is_arithmetic_v<T>) {
      switch (kind()) {
        case kInt: return static_cast<T>(load<std::int64_t>(0));
        case kUint: return static_cast<T>(load<std::uint64_t>(0));
        case kDouble: return static_cast<T>(load<double>(0));
        default: throw type_error(std::string("type must be number, but is ") + type_name());
      }
    } else if constexpr (requires(const Record& j, T& t) { from_json(j, t); }) {
      T out;
      from_json(*this, out);
      return out;
    } else if constexpr (requires(T t) { t.push_back(std::declval<typename T::value_type>()); }) {
      if (!is_array()) throw type_error(std::string("type must be array, but is ") + type_name());
      T out;
      for (const Record& e : *this) out.push_back(e.template get<typename T::value_type>());
      return out;
    } else {
      static_assert(sizeof(T) == 0, "no such conversion");
    }
  }

  // Fields. The const forms never add: an absent field reads as null.
  Record& operator[](std::string_view key);
  Record& operator[](const char* key) { return (*this)[std::string_view(key)]; }
  Record& operator[](const std::string& key) { return (*this)[std::string_view(key)]; }
  const Record& operator[](std::string_view key) const;
  const Record& operator[](const char* key) const { return (*this)[std::string_view(key)]; }
  const Record& operator[](const std::string& key) const { return (*this)[std::string_view(key)]; }
  // Items of a list; the non-const form grows the list with nulls.
  Record& operator[](std::size_t i);
  const Record& operator[](std::size_t i) const;
  template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, std::size_t> && !std::is_same_v<T, bool>)
  Record& operator[](T i) { return (*this)[static_cast<std::size_t>(i)]; }
  template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, std::size_t> && !std::is_same_v<T, bool>)
  const Record& operator[](T i) const { return (*this)[static_cast<std::size_t>(i)]; }
  // As operator[], but an absent field or item is an out_of_range error.
  const Record& at(std::string_view key) const;
  Record& at(std::string_view key);
  const Record& at(std::size_t i) const;
  Record& at(std::size_t i);

  // The field's value when present and of the default's kind, else the default.
  template <class T>
  auto value(std::string_view key, const T& fallback) const {
    using Out = std::conditional_t<std::is_convertible_v<const T&, std::string_view> && !std::is_arithmetic_v<T>,
                                   std::string, T>;
    const Record* v = find_field(key);
    if (!v) return Out(fallback);
    if constexpr (std::is_same_v<Out, std::string>) {
      return v->is_string() ? std::string(v->text()) : Out(fallback);
    } else if constexpr (std::is_same_v<Out, bool>) {
      return v->is_boolean() ? v->get<bool>() : fallback;
    } else if constexpr (std::is_arithmetic_v<Out>) {
      return v->is_number() ? v->get<Out>() : fallback;
    } else {
      return Out(*v);
    }
  }
  bool contains(std::string_view key) const noexcept { return find_field(key) != nullptr; }
  // The field's value, nullptr when absent or when this is not an object.
  const Record* find_field(std::string_view key) const noexcept;

  // Elements: null has none, a primitive counts as one (as nlohmann does).
  std::size_t size() const noexcept;
  bool empty() const noexcept { return size() == 0; }
  void clear();
  void reserve(std::size_t n);
  void push_back(const Record& v) { push_back(Record(v)); }
  void push_back(Record&& v);
  template <class... Args>
  Record& emplace_back(Args&&... args) {
    push_back(Record(std::forward<Args>(args)...));
    return back();
  }
  // Removes the field; how many were removed (0 or 1).
  std::size_t erase(std::string_view key);
  void erase(std::size_t index);
  Record& front() { return (*this)[std::size_t{0}]; }
  const Record& front() const { return (*this)[std::size_t{0}]; }
  Record& back() { return (*this)[size() - 1]; }
  const Record& back() const { return (*this)[size() - 1]; }

  // Iteration over a list's items or an object's values; key() names the
  // field an object iterator is on.
  template <bool Const>
  class basic_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = Record;
    using difference_type = std::ptrdiff_t;
    using reference = std::conditional_t<Const, const Record&, Record&>;
    using pointer = std::conditional_t<Const, const Record*, Record*>;
    using Byte = std::conditional_t<Const, const unsigned char, unsigned char>;

    basic_iterator() = default;
    basic_iterator(Byte* at, std::uint32_t step) : at_(at), step_(step) {}
    operator basic_iterator<true>() const { return basic_iterator<true>(at_, step_); }
    reference operator*() const { return *reinterpret_cast<pointer>(at_); }
    pointer operator->() const { return reinterpret_cast<pointer>(at_); }
    reference value() const { return **this; }
    // The field's name ("" on a list).
    std::string_view key() const noexcept;
    basic_iterator& operator++() { at_ += step_; return *this; }
    basic_iterator operator++(int) { auto was = *this; at_ += step_; return was; }
    basic_iterator& operator--() { at_ -= step_; return *this; }
    basic_iterator operator--(int) { auto was = *this; at_ -= step_; return was; }
    basic_iterator& operator+=(difference_type n) { at_ += n * static_cast<difference_type>(step_); return *this; }
    basic_iterator& operator-=(difference_type n) { at_ -= n * static_cast<difference_type>(step_); return *this; }
    friend basic_iterator operator+(basic_iterator a, difference_type n) { return a += n; }
    friend basic_iterator operator-(basic_iterator a, difference_type n) { return a -= n; }
    difference_type operator-(const basic_iterator& o) const {
      return step_ ? (at_ - o.at_) / static_cast<difference_type>(step_) : 0;
    }
    reference operator[](difference_type n) const { return *(*this + n); }
    bool operator==(const basic_iterator& o) const { return at_ == o.at_; }
    auto operator<=>(const basic_iterator& o) const { return at_ <=> o.at_; }

   private:
    friend class Record;
    Byte* at_ = nullptr;
    std::uint32_t step_ = 0;
  };
  using iterator = basic_iterator<false>;
  using const_iterator = basic_iterator<true>;
  using reverse_iterator = std::reverse_iterator<iterator>;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;

  iterator begin();
  iterator end();
  const_iterator begin() const;
  const_iterator end() const;
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const { return end(); }
  reverse_iterator rbegin() { return reverse_iterator(end()); }
  reverse_iterator rend() { return reverse_iterator(begin()); }
  const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }
  // The field named `key`, or end().
  const_iterator find(std::string_view key) const;
  iterator find(std::string_view key);
  iterator erase(const_iterator at);

  // (name, value) pairs of an object, for structured bindings.
  struct Field {
    std::string_view key;
    const Record& value;
  };
  class FieldRange {
   public:
    struct It {
      const_iterator at;
      Field operator*() const { return {at.key(), *at}; }
      It& operator++() { ++at; return *this; }
      bool operator==(const It& o) const { return at == o.at; }
    };
    explicit FieldRange(const Record& r) : r_(r) {}
    It begin() const { return {r_.is_object() ? r_.begin() : r_.end()}; }
    It end() const { return {r_.end()}; }

   private:
    const Record& r_;
  };
  FieldRange items() const { return FieldRange(*this); }

  friend bool operator==(const Record& a, const Record& b) noexcept;
  friend bool operator<(const Record& a, const Record& b) noexcept;
  friend bool operator>(const Record& a, const Record& b) noexcept { return b < a; }
  friend bool operator<=(const Record& a, const Record& b) noexcept { return !(b < a); }
  friend bool operator>=(const Record& a, const Record& b) noexcept { return !(a < b); }
  template <class T>
    requires(!std::is_same_v<std::decay_t<T>, Record> && std::is_constructible_v<Record, const T&>)
  friend bool operator==(const Record& a, const T& b) {
    if constexpr (std::is_convertible_v<const T&, std::string_view> && !std::is_arithmetic_v<T>) {
      return a.is_string() && a.text() == std::string_view(b);
    } else {
      return a == Record(b);
    }
  }
  friend std::ostream& operator<<(std::ostream& out, const Record& r);

 private:
  friend class RecordBuilder;
  friend struct RecordAccess;
  enum Kind : std::uint8_t {
    kNull, kBool, kInt, kUint, kDouble, kInline, kDiscarded,
    // Kinds below own or point at memory.
    kHeap, kInBlock, kObject, kArray
  };
  struct Block;
  struct Member;

  explicit Record(Kind container);
  Kind kind() const noexcept { return static_cast<Kind>(raw_[15] & 15); }
  void set_kind(Kind k, unsigned inline_length = 0) noexcept {
    raw_[15] = static_cast<unsigned char>(k | (inline_length << 4));
  }
  template <class T>
  T load(std::size_t at) const noexcept {
    T v;
    std::memcpy(&v, raw_ + at, sizeof v);
    return v;
  }
  template <class T>
  void put(T v, std::size_t at = 0) noexcept { std::memcpy(raw_ + at, &v, sizeof v); }
  Block* block() const noexcept { return load<Block*>(0); }
  void set_text(std::string_view s);
  void own_text() noexcept;  // an in-block text copied to memory of its own
  // Becomes `taken` (which holds no in-block text), releasing what was here.
  void take(Record&& taken) noexcept {
    if (kind() >= kHeap) release();
    std::memcpy(raw_, taken.raw_, sizeof raw_);
    taken.set_kind(kNull);
  }
  void copy_from(const Record& o);
  void release() noexcept;
  Member* member_of(std::string_view key) const noexcept;

  alignas(8) unsigned char raw_[16];
};

inline void swap(Record& a, Record& b) noexcept { a.swap(b); }
bool operator==(const Record& a, const Record& b) noexcept;

}  // namespace jardinor
