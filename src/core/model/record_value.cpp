/*
 * Keeps a JSON value in 16 bytes: a scalar or short text in place, otherwise a pointer to memory
 * it owns or to bytes in its container's block. A non-empty object or list is one allocation, laid
 * out by RecordAccess, and in-block text pointers are re-aimed when it moves. Field names are
 * words, shared through one table or tagged as owned by one object. RecordBuilder stacks values as
 * raw bytes, with medium texts as offsets, and lays a container out when end closes it; in an
 * object, key must come before each value.
 */
#include "core/model/record_value.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <unordered_map>

#include "core/model/record_builder.h"

namespace jardinor {

// ---- field names ---------------------------------------------------------

namespace model {

// A field name: its length, then its bytes. Interned names live for the whole
// run and are shared; a name too long or met when the table is full belongs
// to its one object (marked by the low bit of the pointer that holds it).
struct FieldName {
  std::uint32_t length;
  std::uint32_t unused;
  const char* text() const { return reinterpret_cast<const char*>(this + 1); }
  std::string_view view() const { return {text(), length}; }
};

namespace {

// In bytes. A longer name skips the table and is allocated for its one object.
constexpr std::size_t kLongestInterned = 64;
// Interned names are not freed, so this bounds what they can hold: after 65,536 distinct names a
// new one becomes an owned name.
constexpr std::size_t kMostInterned = 1 << 16;

// One allocation for header and bytes: "id" takes 8 + 2 + 1 = 11. The closing zero is not counted
// in `length`. The caller owns the result unless it puts it in the table.
FieldName* make_name(std::string_view s) {
  auto* n = static_cast<FieldName*>(std::malloc(sizeof(FieldName) + s.size() + 1));
  if (!n) throw std::bad_alloc();
  n->length = static_cast<std::uint32_t>(s.size());
  n->unused = 0;
  std::memcpy(const_cast<char*>(n->text()), s.data(), s.size());
  const_cast<char*>(n->text())[s.size()] = '\0';
  return n;
}

// The keys are views into the names' own bytes, so a name in the table must stay allocated and
// unchanged.
struct NameTable {
  std::shared_mutex lock;
  std::unordered_map<std::string_view, const FieldName*> names;
};
NameTable& table() {
  static NameTable* t = new NameTable;  // never destroyed: names outlive every record
  return *t;
}

}  // namespace

// The name as a tagged word: an interned name's address, or an owned one's
// with the low bit set.
std::uintptr_t name_word(std::string_view s) {
  if (s.size() <= kLongestInterned) {
    // A cache per thread: a name this thread has met before is found without touching the shared
    // lock.
    thread_local std::unordered_map<std::string_view, const FieldName*> seen;
    if (auto it = seen.find(s); it != seen.end()) return reinterpret_cast<std::uintptr_t>(it->second);
    auto& t = table();
    const FieldName* found = nullptr;
    {
      std::shared_lock read(t.lock);
      if (auto it = t.names.find(s); it != t.names.end()) found = it->second;
    }
    if (!found) {
      // Looked up again under the exclusive lock, as another thread may have added the name after
      // the shared lock was let go. Without this, one spelling could get two addresses and
      // same_name would tell them apart.
      std::unique_lock write(t.lock);
      if (auto it = t.names.find(s); it != t.names.end()) {
        found = it->second;
      } else if (t.names.size() < kMostInterned) {
        const FieldName* n = make_name(s);
        t.names.emplace(n->view(), n);
        found = n;
      }
    }
    if (found) {
      // Keyed by the interned bytes and not by `s`, whose storage may be gone after the call.
      seen.emplace(found->view(), found);
      return reinterpret_cast<std::uintptr_t>(found);
    }
  }
  // malloc returns aligned addresses, so the low bit is free to mark ownership. name_of clears it
  // before the address is used.
  return reinterpret_cast<std::uintptr_t>(make_name(s)) | 1;
}

}  // namespace model

namespace {

using model::FieldName;

const FieldName* name_of(std::uintptr_t word) { return reinterpret_cast<const FieldName*>(word & ~std::uintptr_t{1}); }
std::string_view name_view(std::uintptr_t word) { return name_of(word)->view(); }
bool name_owned(std::uintptr_t word) { return word & 1; }
// A shared name is copied as the same word; an owned one is allocated again, so that two objects
// do not free the same name.
std::uintptr_t copy_name(std::uintptr_t word) {
  return name_owned(word) ? (reinterpret_cast<std::uintptr_t>(model::make_name(name_view(word))) | 1) : word;
}
// Does nothing for a shared name, nor for 0, the word of a value without a name.
void free_name(std::uintptr_t word) {
  if (name_owned(word)) std::free(const_cast<FieldName*>(name_of(word)));
}
// Two different words that are both shared mean different names, since the table holds a spelling
// once. The bytes are compared only when at least one name is owned.
bool same_name(std::uintptr_t a, std::uintptr_t b) {
  return a == b || ((name_owned(a) || name_owned(b)) && name_view(a) == name_view(b));
}

// What the const look-ups return for an absent field or index. It is static, so the reference
// stays valid after the call.
const Record& null_record() {
  static const Record none;
  return none;
}

}  // namespace

// ---- blocks --------------------------------------------------------------

// An object's or a list's storage: this header, `capacity` entries, then the
// bytes of the longer texts its own entries hold (`arena`).
struct Record::Block {
  std::uint32_t size;
  std::uint32_t capacity;
  // Removing an entry does not lower this: the bytes of its text stay in the arena, and are copied
  // with it, until the block is freed.
  std::uint32_t arena_used;
  std::uint32_t arena_capacity;
};
// The value comes first, so an entry's address is also its value's address, in an object as in a
// list. Iterators rely on this and differ only by their step.
struct Record::Member {
  Record value;
  std::uintptr_t name;
};
// Values are moved around as 16 raw bytes, by the builder's Pending among others, so the size must
// not change.
static_assert(sizeof(Record) == 16);

// The layout arithmetic of a block, shared by Record and RecordBuilder. With 8-byte pointers an
// object's entry takes 24 bytes and a list's 16, so an object with room for 3 entries has its
// arena at 16 + 3 × 24 = 88.
struct RecordAccess {
  using Block = Record::Block;
  using Member = Record::Member;
  static constexpr std::size_t entry(bool object) { return object ? sizeof(Member) : sizeof(Record); }
  static unsigned char* entries(Block* b) { return reinterpret_cast<unsigned char*>(b + 1); }
  // Placed after `capacity` entries, not after `size`: changing the capacity of a block moves its
  // texts.
  static char* arena(Block* b, bool object) {
    return reinterpret_cast<char*>(entries(b) + entry(object) * b->capacity);
  }
  static Member* members(Block* b) { return reinterpret_cast<Member*>(entries(b)); }
  static Record* items(Block* b) { return reinterpret_cast<Record*>(entries(b)); }
  static Record& value_at(Block* b, bool object, std::size_t i) {
    return object ? members(b)[i].value : items(b)[i];
  }

  // The entries are left uninitialised and `size` is 0. Callers raise `size` as they fill entries,
  // because destroy and rebase trust it.
  static Block* allocate(std::size_t capacity, std::size_t arena_bytes, bool object) {
    if (capacity > UINT32_MAX || arena_bytes > UINT32_MAX) throw std::length_error("record too large");
    auto* b = static_cast<Block*>(std::malloc(sizeof(Block) + capacity * entry(object) + arena_bytes));
    if (!b) throw std::bad_alloc();
    b->size = 0;
    b->capacity = static_cast<std::uint32_t>(capacity);
    b->arena_used = 0;
    b->arena_capacity = static_cast<std::uint32_t>(arena_bytes);
    return b;
  }

  // In-block texts pointed at `from` now point at the same bytes under `to`.
  static void rebase(Block* b, bool object, const char* from, char* to) {
    for (std::uint32_t i = 0; i < b->size; ++i) {
      Record& v = value_at(b, object, i);
      // The offset is kept: a text at from + 20 becomes to + 20. The old block must still be
      // allocated, so grow frees it after this.
      if (v.kind() == Record::kInBlock) v.put<const char*>(to + (v.load<const char*>(0) - from));
    }
  }

  // Room for `capacity` entries, the entries and their texts moved along.
  static Block* grow(Block* b, std::size_t capacity, bool object) {
    // A null block counts as empty. `capacity` must not be below the current size, as the entries
    // are copied without a check.
    const std::size_t size = b ? b->size : 0;
    const std::size_t arena_bytes = b ? b->arena_used : 0;
    Block* g = allocate(capacity, arena_bytes, object);
    if (b) {
      std::memcpy(entries(g), entries(b), size * entry(object));
      g->size = b->size;
      std::memcpy(arena(g, object), arena(b, object), arena_bytes);
      g->arena_used = b->arena_used;
      rebase(g, object, arena(b, object), arena(g, object));
      // The entries were moved as raw bytes and now belong to the new block. Their destructors
      // must not run here, or heap texts and nested blocks would be freed under it.
      std::free(b);
    }
    return g;
  }

  // A deep copy with no spare capacity. In-block texts come along with the whole arena and are
  // re-aimed into it; other values are copied one by one.
  static Block* copy(const Block* src, bool object) {
    auto* b = const_cast<Block*>(src);
    Block* c = allocate(b->size, b->arena_used, object);
    std::memcpy(arena(c, object), arena(b, object), b->arena_used);
    c->arena_used = b->arena_used;
    const char* from = arena(b, object);
    char* to = arena(c, object);
    std::uint32_t done = 0;
    try {
      for (; done < b->size; ++done) {
        const Record& v = value_at(b, object, done);
        Record& into = value_at(c, object, done);
        if (v.kind() == Record::kInBlock) {
          std::memcpy(into.raw_, v.raw_, sizeof v.raw_);
          into.put<const char*>(to + (v.load<const char*>(0) - from));
        } else {
          new (&into) Record(v);
        }
        if (object) members(c)[done].name = copy_name(members(b)[done].name);
        // Raised once the entry is complete, so that after an exception destroy does not read an
        // entry that was not filled.
        c->size = done + 1;
      }
    } catch (...) {
      destroy(c, object);
      throw;
    }
    return c;
  }

  // Accepts null. Nested containers are freed through the destructors of the entries that hold
  // them.
  static void destroy(Block* b, bool object) {
    if (!b) return;
    for (std::uint32_t i = 0; i < b->size; ++i) {
      value_at(b, object, i).~Record();
      if (object) free_name(members(b)[i].name);
    }
    std::free(b);
  }

  // Removes entry i, moving the later ones down.
  static void remove(Block* b, bool object, std::size_t i) {
    value_at(b, object, i).~Record();
    if (object) free_name(members(b)[i].name);
    const std::size_t step = entry(object);
    // Raw bytes may slide down because in-block texts point into the arena, which does not move.
    // Removing entry 1 of 4 shifts (4 - 1 - 1) = 2 entries.
    std::memmove(entries(b) + i * step, entries(b) + (i + 1) * step, (b->size - i - 1) * step);
    --b->size;
  }
};

using Access = RecordAccess;

// ---- values --------------------------------------------------------------

Record::Record(Kind container) {
  // An empty container has no block: one is allocated for the first entry or by reserve. Code that
  // reads block() has to allow for null.
  put<Block*>(nullptr);
  set_kind(container);
}

// A list made wholly of two-item lists starting with a text becomes an object: {{"a", 1}, {"b",
// 2}} has fields a and b. Anything else, the empty list included, becomes a list. Use array() to
// keep such pairs as a list.
Record::Record(std::initializer_list<Record> init) : Record() {
  const bool pairs = init.size() > 0 && std::all_of(init.begin(), init.end(), [](const Record& e) {
    return e.is_array() && e.size() == 2 && e[std::size_t{0}].is_string();
  });
  if (pairs) {
    *this = object();
    for (const Record& e : init) (*this)[e[std::size_t{0}].text()] = e[std::size_t{1}];
  } else {
    *this = array();
    reserve(init.size());
    for (const Record& e : init) push_back(e);
  }
}

// Unlike the constructor, refuses an item that is not a pair. A repeated name keeps its first
// place and takes the last value.
Record Record::object(std::initializer_list<Record> pairs) {
  Record r = object();
  for (const Record& e : pairs) {
    if (!(e.is_array() && e.size() == 2 && e[std::size_t{0}].is_string()))
      throw type_error("cannot create object from initializer list");
    r[e[std::size_t{0}].text()] = e[std::size_t{1}];
  }
  return r;
}

Record Record::array(std::initializer_list<Record> items) {
  Record r = array();
  r.reserve(items.size());
  for (const Record& e : items) r.push_back(e);
  return r;
}

// Overwrites the value without freeing what it held, so the caller releases it first. Up to 15
// bytes fit in place, leaving one byte for the kind and length; 16 or more get their own
// allocation, with no closing zero.
void Record::set_text(std::string_view s) {
  if (s.size() <= 15) {
    std::memset(raw_, 0, 15);
    std::memcpy(raw_, s.data(), s.size());
    set_kind(kInline, static_cast<unsigned>(s.size()));
    return;
  }
  if (s.size() > UINT32_MAX) throw std::length_error("text too long");
  char* p = static_cast<char*>(std::malloc(s.size()));
  if (!p) throw std::bad_alloc();
  std::memcpy(p, s.data(), s.size());
  put<const char*>(p);
  put<std::uint32_t>(static_cast<std::uint32_t>(s.size()), 8);
  set_kind(kHeap);
}

// Gives a text its own copy of the bytes it points at, so it no longer depends on its block. The
// length at byte 8 is already right. Being noexcept, it ends the program when memory runs out.
void Record::own_text() noexcept {
  const std::string_view s = text();
  char* p = static_cast<char*>(std::malloc(s.size()));
  if (!p) std::abort();
  std::memcpy(p, s.data(), s.size());
  put<const char*>(p);
  set_kind(kHeap);
}

// Like set_text, does not free the former value.
void Record::copy_from(const Record& o) {
  switch (o.kind()) {
    case kHeap:
    // An in-block text is copied to storage of its own, as the copy may outlive the block. Set to
    // null first, so that if set_text throws, the value is left owning nothing.
    case kInBlock: set_kind(kNull); set_text(o.text()); break;
    case kObject:
    case kArray:
      put<Block*>(o.block() ? Access::copy(o.block(), o.kind() == kObject) : nullptr);
      set_kind(o.kind());
      break;
    default: std::memcpy(raw_, o.raw_, sizeof raw_); break;
  }
}

// An in-block text frees nothing, since its bytes go with the block. Ending as null makes a second
// release harmless.
void Record::release() noexcept {
  switch (kind()) {
    case kHeap: std::free(const_cast<char*>(load<const char*>(0))); break;
    case kObject:
    case kArray: Access::destroy(block(), kind() == kObject); break;
    default: break;
  }
  set_kind(kNull);
}

Record::value_t Record::type() const noexcept {
  switch (kind()) {
    case kNull: return value_t::null;
    case kBool: return value_t::boolean;
    case kInt: return value_t::number_integer;
    case kUint: return value_t::number_unsigned;
    case kDouble: return value_t::number_float;
    case kInline:
    case kHeap:
    case kInBlock: return value_t::string;
    case kObject: return value_t::object;
    case kArray: return value_t::array;
    default: return value_t::discarded;
  }
}

// The three number kinds share one name.
const char* Record::type_name() const noexcept {
  switch (type()) {
    case value_t::null: return "null";
    case value_t::object: return "object";
    case value_t::array: return "array";
    case value_t::string: return "string";
    case value_t::boolean: return "boolean";
    case value_t::discarded: return "discarded";
    default: return "number";
  }
}

// A scan in field order; null when the value is not an object or has no such field. The pointer is
// good until the object grows or loses an entry.
Record::Member* Record::member_of(std::string_view key) const noexcept {
  if (kind() != kObject || !block()) return nullptr;
  Block* b = block();
  Member* m = Access::members(b);
  // Records are read by field name millions of times on a large store: the
  // names mostly differ in length or first letter, tested before the bytes.
  const std::size_t n = key.size();
  const char first = n ? key.front() : '\0';
  for (std::uint32_t i = 0; i < b->size; ++i) {
    const FieldName* name = name_of(m[i].name);
    if (name->length != n) continue;
    // Lengths are equal here, so an empty name matches at once, without reading a first letter.
    if (n == 0 || (name->text()[0] == first && std::memcmp(name->text(), key.data(), n) == 0)) return &m[i];
  }
  return nullptr;
}

const Record* Record::find_field(std::string_view key) const noexcept {
  Member* m = member_of(key);
  return m ? &m->value : nullptr;
}

// Turns null into an object and adds an absent field as null. Adding another field may move the
// block, so a reference kept from an earlier call can dangle.
Record& Record::operator[](std::string_view key) {
  if (kind() == kNull) *this = object();
  if (kind() != kObject) throw type_error(std::string("cannot use operator[] with a string argument with ") + type_name());
  if (Member* m = member_of(key)) return m->value;
  Block* b = block();
  if (!b || b->size == b->capacity) {
    // Room goes 4, 8, 16 and so on, which keeps the cost of repeated additions linear overall.
    b = Access::grow(b, std::max<std::size_t>(4, b ? std::size_t{b->capacity} * 2 : 0), true);
    put<Block*>(b);
  }
  Member* m = Access::members(b) + b->size;
  new (&m->value) Record();
  // `size` is raised after this, so if the name cannot be allocated the object keeps its former
  // fields.
  m->name = model::name_word(key);
  ++b->size;
  return m->value;
}

// Reading adds nothing: an absent field, or a value that is not an object, gives the shared null.
const Record& Record::operator[](std::string_view key) const {
  const Record* v = find_field(key);
  return v ? *v : null_record();
}

// An index past the end extends the list with nulls: [3] on a list of one item adds three. The
// const version returns null instead.
Record& Record::operator[](std::size_t i) {
  if (kind() == kNull) *this = array();
  if (kind() != kArray) throw type_error(std::string("cannot use operator[] with a numeric argument with ") + type_name());
  while (size() <= i) push_back(Record());
  return Access::items(block())[i];
}

const Record& Record::operator[](std::size_t i) const {
  if (kind() != kArray || !block() || i >= block()->size) return null_record();
  return Access::items(block())[i];
}

const Record& Record::at(std::string_view key) const {
  if (kind() != kObject) throw type_error(std::string("cannot use at() with ") + type_name());
  const Record* v = find_field(key);
  if (!v) throw std::out_of_range("key '" + std::string(key) + "' not found");
  return *v;
}
Record& Record::at(std::string_view key) { return const_cast<Record&>(std::as_const(*this).at(key)); }
const Record& Record::at(std::size_t i) const {
  if (kind() != kArray) throw type_error(std::string("cannot use at() with ") + type_name());
  if (i >= size()) throw std::out_of_range("array index " + std::to_string(i) + " is out of range");
  return Access::items(block())[i];
}
Record& Record::at(std::size_t i) { return const_cast<Record&>(std::as_const(*this).at(i)); }

// Null counts 0 and a scalar or text 1, whatever its length.
std::size_t Record::size() const noexcept {
  switch (kind()) {
    case kNull: return 0;
    case kObject:
    case kArray: return block() ? block()->size : 0;
    default: return 1;
  }
}

// Empties the value but keeps its type: a text becomes "", a number 0, true becomes false. The
// kind is saved before release, which sets it to null.
void Record::clear() {
  switch (kind()) {
    case kObject:
    case kArray: {
      const Kind k = kind();
      release();
      *this = Record(k);
      break;
    }
    case kInline:
    case kHeap:
    case kInBlock: *this = Record(""); break;
    case kInt: *this = Record(0); break;
    case kUint: *this = Record(0u); break;
    case kDouble: *this = Record(0.0); break;
    case kBool: *this = Record(false); break;
    default: break;
  }
}

// Ignored for anything but an object or list, null included. Allocates exactly `n` entries and
// does not shrink.
void Record::reserve(std::size_t n) {
  if (kind() != kObject && kind() != kArray) return;
  Block* b = block();
  if (b && b->capacity >= n) return;
  if (!b && n == 0) return;
  put<Block*>(Access::grow(b, n, kind() == kObject));
}

void Record::push_back(Record&& v) {
  if (kind() == kNull) *this = array();
  if (kind() != kArray) throw type_error(std::string("cannot use push_back() with ") + type_name());
  Record taken(std::move(v));  // before any growth: `v` may live in this list
  Block* b = block();
  if (!b || b->size == b->capacity) {
    b = Access::grow(b, std::max<std::size_t>(4, b ? std::size_t{b->capacity} * 2 : 0), false);
    put<Block*>(b);
  }
  Record* at = Access::items(b) + b->size;
  std::memcpy(static_cast<void*>(at), taken.raw_, sizeof taken.raw_);
  // The list's entry owns the bytes now; without this, `taken` would free them on return.
  taken.set_kind(kNull);
  ++b->size;
}

// Returns how many fields went, 0 or 1. Null has none to remove; any other type but an object
// throws.
std::size_t Record::erase(std::string_view key) {
  if (kind() != kObject) {
    if (kind() == kNull) return 0;
    throw type_error(std::string("cannot use erase() with ") + type_name());
  }
  Member* m = member_of(key);
  if (!m) return 0;
  Access::remove(block(), true, static_cast<std::size_t>(m - Access::members(block())));
  return 1;
}

void Record::erase(std::size_t index) {
  if (kind() != kArray) throw type_error(std::string("cannot use erase() with ") + type_name());
  if (index >= size()) throw std::out_of_range("array index " + std::to_string(index) + " is out of range");
  Access::remove(block(), false, index);
}

// The index is recovered from the byte distance: 48 bytes at a step of 24 is entry 2. An iterator
// at the end removes nothing. The result points at the entry that took the removed one's place, so
// a loop must not advance after erasing.
Record::iterator Record::erase(const_iterator at) {
  if ((kind() != kObject && kind() != kArray) || !block()) return end();
  const bool object = kind() == kObject;
  const auto i = static_cast<std::size_t>(at.at_ - Access::entries(block())) / Access::entry(object);
  if (i >= block()->size) return end();
  Access::remove(block(), object, i);
  return iterator(Access::entries(block()) + i * Access::entry(object), static_cast<std::uint32_t>(Access::entry(object)));
}

// Without a block, begin and end both give a default iterator, so the range is empty.
Record::iterator Record::begin() {
  if ((kind() != kObject && kind() != kArray) || !block()) return iterator();
  return iterator(Access::entries(block()), static_cast<std::uint32_t>(Access::entry(kind() == kObject)));
}
Record::iterator Record::end() {
  if ((kind() != kObject && kind() != kArray) || !block()) return iterator();
  const std::size_t step = Access::entry(kind() == kObject);
  return iterator(Access::entries(block()) + step * block()->size, static_cast<std::uint32_t>(step));
}
Record::const_iterator Record::begin() const { return const_cast<Record*>(this)->begin(); }
Record::const_iterator Record::end() const { return const_cast<Record*>(this)->end(); }

Record::const_iterator Record::find(std::string_view key) const {
  Member* m = member_of(key);
  if (!m) return end();
  return const_iterator(reinterpret_cast<const unsigned char*>(m), static_cast<std::uint32_t>(sizeof(Member)));
}
Record::iterator Record::find(std::string_view key) {
  Member* m = member_of(key);
  if (!m) return end();
  return iterator(reinterpret_cast<unsigned char*>(m), static_cast<std::uint32_t>(sizeof(Member)));
}

template <bool Const>
std::string_view Record::basic_iterator<Const>::key() const noexcept {
  // The step tells an object's entry from a list's. List entries have an empty key, which lets the
  // comparisons below treat both containers alike.
  if (step_ != sizeof(Record::Member)) return {};
  return name_view(reinterpret_cast<const Record::Member*>(at_)->name);
}
// The body of key() is in this source file, so both forms are instantiated here for other units to
// link with.
template class Record::basic_iterator<true>;
template class Record::basic_iterator<false>;

namespace {
// The order between types, used by operator< when they differ. The number kinds share a rank
// because they are compared by value.
int rank(Record::value_t t) {
  switch (t) {
    case Record::value_t::null: return 0;
    case Record::value_t::boolean: return 1;
    case Record::value_t::number_integer:
    case Record::value_t::number_unsigned:
    case Record::value_t::number_float: return 2;
    case Record::value_t::object: return 3;
    case Record::value_t::array: return 4;
    case Record::value_t::string: return 5;
    default: return 6;
  }
}
// -1, 0 or 1 for two numbers of any kinds.
int compare_numbers(const Record& a, const Record& b) {
  // One float is enough to compare both as doubles, so 2 equals 2.0.
  if (a.is_number_float() || b.is_number_float()) {
    const double x = a.get<double>(), y = b.get<double>();
    return x < y ? -1 : (y < x ? 1 : 0);
  }
  if (a.is_number_unsigned() && b.is_number_unsigned()) {
    const auto x = a.get<std::uint64_t>(), y = b.get<std::uint64_t>();
    return x < y ? -1 : (y < x ? 1 : 0);
  }
  if (!a.is_number_unsigned() && !b.is_number_unsigned()) {
    const auto x = a.get<std::int64_t>(), y = b.get<std::int64_t>();
    return x < y ? -1 : (y < x ? 1 : 0);
  }
  // One signed, one unsigned: a negative is below every unsigned.
  if (a.is_number_unsigned()) return b.get<std::int64_t>() < 0 ? 1 : -compare_numbers(b, a);
  const auto x = a.get<std::int64_t>();
  // Cast without this test, -1 would become 2^64 - 1 and rank above smaller unsigned values.
  if (x < 0) return -1;
  const auto ux = static_cast<std::uint64_t>(x), y = b.get<std::uint64_t>();
  return ux < y ? -1 : (y < ux ? 1 : 0);
}
}  // namespace

// Numbers are equal by value across kinds. Field order counts: {"a":1,"b":2} differs from
// {"b":2,"a":1}.
bool operator==(const Record& a, const Record& b) noexcept {
  if (a.is_number() && b.is_number()) return compare_numbers(a, b) == 0;
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case Record::value_t::null: return true;
    case Record::value_t::boolean: return a.get<bool>() == b.get<bool>();
    case Record::value_t::string: return a.text() == b.text();
    case Record::value_t::array:
    case Record::value_t::object: {
      if (a.size() != b.size()) return false;
      auto x = a.begin(), y = b.begin();
      for (; x != a.end(); ++x, ++y)
        if (x.key() != y.key() || !(*x == *y)) return false;
      return true;
    }
    default: return false;
  }
}

// Containers compare entry by entry, name before value, and the first difference decides.
bool operator<(const Record& a, const Record& b) noexcept {
  if (a.is_number() && b.is_number()) return compare_numbers(a, b) < 0;
  if (a.type() != b.type()) return rank(a.type()) < rank(b.type());
  switch (a.type()) {
    case Record::value_t::boolean: return a.get<bool>() < b.get<bool>();
    case Record::value_t::string: return a.text() < b.text();
    case Record::value_t::array:
    case Record::value_t::object: {
      auto x = a.begin(), y = b.begin();
      for (; x != a.end() && y != b.end(); ++x, ++y) {
        if (x.key() != y.key()) return x.key() < y.key();
        if (*x < *y) return true;
        if (*y < *x) return false;
      }
      // With no difference so far, the shorter is lower: [1] comes before [1, 2].
      return x == a.end() && y != b.end();
    }
    default: return false;
  }
}

// ---- building from a text ------------------------------------------------

namespace {
// Must match the size of guesses_. Containers at the eighth level and deeper share the last slot.
constexpr std::size_t kGuessDepths = 8;
// Texts of 16 to 4096 bytes go to the container's arena. Shorter ones fit in the value, longer
// ones get their own allocation.
constexpr std::size_t kLongestInBlock = 4096;
}

// Reading may stop midway, so this frees the values not yet placed, a name still without its
// value, and the names of containers still open.
RecordBuilder::~RecordBuilder() {
  for (auto& p : pending_) drop(p);
  free_name(name_);
  for (auto& f : open_) free_name(f.name);
}

// A pending value's own memory freed (an offset into `arena_` owns none).
void RecordBuilder::drop(Pending& p) {
  // Wrapped in a Record again so that its destructor frees the memory. `raw` is left as it was, so
  // an entry must not be dropped twice.
  Record v;
  std::memcpy(v.raw_, p.raw, 16);
  if (v.kind() == Record::kInBlock) v.set_kind(Record::kNull);
  free_name(p.name);
  p.name = 0;
}

// Hands the name over to the caller and clears it; 0 when no key was read, as for a list's items.
std::uintptr_t RecordBuilder::take_name() {
  const std::uintptr_t n = name_;
  name_ = 0;
  return n;
}

void RecordBuilder::push(Record&& v, std::uintptr_t name) {
  Pending p;
  std::memcpy(p.raw, v.raw_, 16);
  // The pending bytes own the memory from here, so `v` must not free it.
  v.set_kind(Record::kNull);
  p.name = name;
  pending_.push_back(p);
}

bool RecordBuilder::value(Record&& v) {
  push(std::move(v), take_name());
  return true;
}

bool RecordBuilder::string(const char* s, std::size_t n) {
  // Short texts live in the value; very long ones (a whole store's text in a
  // backup file) in memory of their own, never copied twice.
  if (n <= 15 || n > kLongestInBlock) return value(Record(std::string_view(s, n)));
  // Offsets and lengths are stored in a block as 32 bits.
  if (n > UINT32_MAX || arena_.size() + n > UINT32_MAX) return false;
  // Kept in the builder's bytes until its container closes; the value holds
  // the offset meanwhile.
  Pending p;
  Record v;
  // Stands where the pointer will go: after 20 bytes of earlier texts, this is 20.
  v.put<std::uintptr_t>(arena_.size());
  v.put<std::uint32_t>(static_cast<std::uint32_t>(n), 8);
  v.set_kind(Record::kInBlock);
  std::memcpy(p.raw, v.raw_, 16);
  v.set_kind(Record::kNull);
  p.name = take_name();
  arena_.append(s, n);
  pending_.push_back(p);
  return true;
}

bool RecordBuilder::key(const char* s, std::size_t n) {
  if (open_.empty() || !open_.back().object) return false;
  Open& f = open_.back();
  // The place of this field in its object, counted from the values already read.
  const std::size_t at = pending_.size() - f.first;
  const std::string_view k(s, n);
  free_name(name_);
  // Records of one list mostly have the same fields in the same order: the
  // previous object at this depth tells the name before any look-up.
  auto& guess = guesses_[std::min(open_.size() - 1, kGuessDepths - 1)];
  // The tag is tested first because an owned name kept in the guess may be freed by now and must
  // not be read.
  if (at < guess.size() && !name_owned(guess[at]) && name_view(guess[at]) == k) {
    name_ = guess[at];
  } else {
    f.guessed = false;
    name_ = model::name_word(k);
  }
  return true;
}

bool RecordBuilder::start(bool object) {
  // At the default limit, 513 nested containers are accepted and the next is refused.
  if (open_.size() >= max_depth_) return false;
  // Notes where this container's entries and texts begin; end takes what lies beyond these marks
  // and cuts both back to them.
  open_.push_back(Open{pending_.size(), arena_.size(), take_name(), object, true});
  return true;
}

// A repeated name keeps its last value, at its first place. Records have a
// few dozen fields; a larger object (from a file of outside origin) is
// merged through a map so that it never takes quadratic time.
void RecordBuilder::merge_repeated_names(std::size_t first) {
  const std::size_t n = pending_.size() - first;
  // For the names a, b, a this gives 2, 1, 2.
  std::vector<std::size_t> last(n);  // for each entry, the last one of its name
  bool repeated = false;
  // At most 32 × 31 / 2 = 496 name comparisons, with no map to allocate.
  if (n <= 32) {
    for (std::size_t i = 0; i < n; ++i) {
      last[i] = i;
      for (std::size_t j = i + 1; j < n; ++j)
        if (same_name(pending_[first + i].name, pending_[first + j].name)) last[i] = j;
      repeated |= last[i] != i;
    }
  } else {
    std::unordered_map<std::string_view, std::size_t> at;
    at.reserve(n);
    // A later entry overwrites an earlier one, which leaves the last index of each name.
    for (std::size_t i = 0; i < n; ++i) at[name_view(pending_[first + i].name)] = i;
    for (std::size_t i = 0; i < n; ++i) {
      last[i] = at[name_view(pending_[first + i].name)];
      repeated |= last[i] != i;
    }
  }
  if (!repeated) return;
  // Each name's first entry takes its last value; later entries are dropped.
  std::vector<Pending> kept;
  std::vector<bool> first_of_name(n, false);
  {
    std::unordered_map<std::string_view, std::size_t> seen;
    for (std::size_t i = 0; i < n; ++i)
      first_of_name[i] = seen.emplace(name_view(pending_[first + i].name), i).second;
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (!first_of_name[i]) continue;
    Pending p = pending_[first + i];
    if (last[i] != i) {
      Pending& later = pending_[first + last[i]];
      // Has no name, so dropping it frees the replaced value while `p` keeps its name.
      Pending value_only{};
      std::memcpy(value_only.raw, p.raw, 16);
      drop(value_only);
      std::memcpy(p.raw, later.raw, 16);
      // Zeroed because `p` has taken the bytes; the drop below would otherwise free them a second
      // time.
      std::memset(later.raw, 0, 16);
    }
    pending_[first + i].name = 0;
    std::memset(pending_[first + i].raw, 0, 16);
    kept.push_back(p);
  }
  // Frees what was not kept: the names of the later entries and any values between the first and
  // the last. For a, a, a with 1, 2, 3, the 2 goes here.
  for (std::size_t i = first; i < pending_.size(); ++i) drop(pending_[i]);
  pending_.resize(first);
  pending_.insert(pending_.end(), kept.begin(), kept.end());
}

bool RecordBuilder::end(bool object) {
  if (open_.empty() || open_.back().object != object) return false;
  const Open f = open_.back();
  open_.pop_back();
  const std::size_t first = f.first;
  if (object) {
    // The container is already popped, so this is the same slot that key() used.
    auto& guess = guesses_[std::min(open_.size(), kGuessDepths - 1)];
    // The names matched one by one and the count agrees, so this object has the very fields of the
    // previous one. That list had its repeats merged, so there is nothing to merge.
    const bool known = f.guessed && pending_.size() - first == guess.size();
    if (!known) {
      merge_repeated_names(first);
      guess.clear();
      // Owned names are never guessed: each belongs to one object.
      for (std::size_t i = first; i < pending_.size(); ++i) guess.push_back(pending_[i].name);
    }
  }
  // Counted after the merge, which may have dropped entries.
  const std::size_t n = pending_.size() - first;
  const std::size_t arena_bytes = arena_.size() - f.arena_at;
  Record::Block* b = n || arena_bytes ? RecordAccess::allocate(n, arena_bytes, object) : nullptr;
  if (b) {
    char* to = RecordAccess::arena(b, object);
    // Includes the bytes of texts the merge dropped, so the offsets of the others stay right.
    std::memcpy(to, arena_.data() + f.arena_at, arena_bytes);
    b->arena_used = static_cast<std::uint32_t>(arena_bytes);
    for (std::size_t i = 0; i < n; ++i) {
      Pending& p = pending_[first + i];
      Record& into = RecordAccess::value_at(b, object, i);
      std::memcpy(into.raw_, p.raw, 16);
      // The offset counts from the start of the builder's arena: with arena_at 100, a text at 120
      // lands 20 bytes into the block's arena.
      if (into.kind() == Record::kInBlock) into.put<const char*>(to + (into.load<std::uintptr_t>(0) - f.arena_at));
      if (object) RecordAccess::members(b)[i].name = p.name;
      else free_name(p.name);
    }
    b->size = static_cast<std::uint32_t>(n);
  }
  pending_.resize(first);
  // Drops this container's texts, so the arena again ends with the parent's own and the parent's
  // block will not hold them twice.
  arena_.resize(f.arena_at);
  Record container(object ? Record::kObject : Record::kArray);
  container.put<Record::Block*>(b);
  // The closed container becomes one pending entry of its parent, or the single value finish
  // returns.
  push(std::move(container), f.name);
  return true;
}

// Succeeds when no container is open and exactly one value is left. The builder can then read
// another value, and keeps its name guesses.
std::optional<Record> RecordBuilder::finish() {
  if (!open_.empty() || pending_.size() != 1) return std::nullopt;
  Pending p = pending_.back();
  pending_.clear();
  free_name(p.name);
  Record out;
  std::memcpy(out.raw_, p.raw, 16);
  if (out.kind() == Record::kInBlock) {
    const auto at = out.load<std::uintptr_t>(0);
    const auto n = out.load<std::uint32_t>(8);
    // Until it is copied, a text outside any container holds an offset, not a pointer. Set to null
    // so that the assignment does not treat it as one.
    out.set_kind(Record::kNull);
    out = Record(std::string_view(arena_.data() + at, n));
  }
  arena_.clear();
  return out;
}

}  // namespace jardinor
