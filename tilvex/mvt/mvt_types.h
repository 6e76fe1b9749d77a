#pragma once
// Records of a decoded Mapbox Vector Tile.

#include <QSet>
#include <QString>

#include <algorithm>
#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>
#include <utility>
#include <variant>
#include <vector>

namespace tilvex {

// A property value: none, text, double, 64-bit integer or boolean.
using MvtValue = std::variant<std::monostate, QString, double, std::int64_t, bool>;

// An insertion-ordered map from property key to value. Features carry few properties,
// so a linear search beats hashing here, and the first few entries live inline so most
// maps need no allocation of their own.
class PropertyMap {
 public:
  using Entry = std::pair<QString, MvtValue>;
  using value_type = Entry;
  using iterator = const Entry*;
  using const_iterator = const Entry*;

  PropertyMap() = default;
  PropertyMap(const PropertyMap& o) {
    reserve(o.size_);
    for (const Entry& e : o) new (data_ + size_++) Entry(e);
  }
  PropertyMap(PropertyMap&& o) noexcept { takeFrom(o); }
  PropertyMap& operator=(const PropertyMap& o) {
    if (this != &o) {
      PropertyMap copy(o);
      *this = std::move(copy);
    }
    return *this;
  }
  PropertyMap& operator=(PropertyMap&& o) noexcept {
    if (this != &o) {
      release();
      takeFrom(o);
    }
    return *this;
  }
  ~PropertyMap() { release(); }

  // A repeated key takes the later value and keeps its first position.
  void set(const QString& key, MvtValue value) {
    for (Entry* e = data_; e != data_ + size_; ++e) {
      if (e->first == key) {
        e->second = std::move(value);
        return;
      }
    }
    reserve(std::size_t(size_) + 1 > capacity_ ? std::size_t(capacity_) * 2 : capacity_);
    new (data_ + size_) Entry(key, std::move(value));
    ++size_;
  }
  // Appends a key the map does not hold yet.
  void appendNew(const QString& key, const MvtValue& value) {
    reserve(std::size_t(size_) + 1 > capacity_ ? std::size_t(capacity_) * 2 : capacity_);
    new (data_ + size_) Entry(key, value);
    ++size_;
  }
  const MvtValue* find(const QString& key) const {
    for (const Entry& e : *this) {
      if (e.first == key) return &e.second;
    }
    return nullptr;
  }
  bool contains(const QString& key) const { return find(key) != nullptr; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void reserve(std::size_t n) {
    if (n <= capacity_) return;
    Entry* fresh = static_cast<Entry*>(::operator new(n * sizeof(Entry)));
    for (std::uint32_t i = 0; i < size_; ++i) {
      new (fresh + i) Entry(std::move(data_[i]));
      data_[i].~Entry();
    }
    freeHeap();
    data_ = fresh;
    capacity_ = static_cast<std::uint32_t>(n);
  }
  const Entry* begin() const { return data_; }
  const Entry* end() const { return data_ + size_; }
  bool operator==(const PropertyMap& o) const { return std::equal(begin(), end(), o.begin(), o.end()); }

 private:
  static constexpr std::uint32_t kInline = 4;

  Entry* inlineData() { return std::launder(reinterpret_cast<Entry*>(inline_)); }
  bool onHeap() const { return capacity_ > kInline; }
  void freeHeap() {
    if (onHeap()) ::operator delete(data_);
  }
  void release() {
    for (std::uint32_t i = 0; i < size_; ++i) data_[i].~Entry();
    freeHeap();
    data_ = inlineData();
    size_ = 0;
    capacity_ = kInline;
  }
  // Leaves `o` empty with inline storage.
  void takeFrom(PropertyMap& o) noexcept {
    if (o.onHeap()) {
      data_ = o.data_;
      capacity_ = o.capacity_;
      size_ = o.size_;
    } else {
      data_ = inlineData();
      capacity_ = kInline;
      size_ = o.size_;
      for (std::uint32_t i = 0; i < o.size_; ++i) {
        new (data_ + i) Entry(std::move(o.data_[i]));
        o.data_[i].~Entry();
      }
    }
    o.data_ = o.inlineData();
    o.capacity_ = kInline;
    o.size_ = 0;
  }

  alignas(Entry) unsigned char inline_[kInline * sizeof(Entry)];
  Entry* data_ = inlineData();
  std::uint32_t size_ = 0;
  std::uint32_t capacity_ = kInline;
};

// Properties read in place: (key index, value index) pairs into the key and value tables of
// `Tables` (anything with `keys` and `values`, such as a decoded layer), one pair per key,
// a repeated key keeping its first position and its later value. Entries are (key, value)
// pairs of references; nothing is copied. Valid while the tables and the pairs live.
template <class Tables>
class PropertyPairs {
 public:
  using Entry = std::pair<const QString&, const MvtValue&>;

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Entry;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Entry;

    const_iterator() = default;
    const_iterator(const Tables* tables, const std::uint32_t* at) : tables_(tables), at_(at) {}
    Entry operator*() const { return Entry(tables_->keys[at_[0]], tables_->values[at_[1]]); }
    const_iterator& operator++() {
      at_ += 2;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator t = *this;
      at_ += 2;
      return t;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.at_ == b.at_; }

   private:
    const Tables* tables_ = nullptr;
    const std::uint32_t* at_ = nullptr;
  };
  using iterator = const_iterator;

  PropertyPairs() = default;
  // `pairs` holds 2 * count indices, valid in `tables`, with no key twice.
  PropertyPairs(const Tables* tables, const std::uint32_t* pairs, std::uint32_t count)
      : tables_(tables), pairs_(pairs), count_(count) {}

  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  const MvtValue* find(const QString& key) const {
    for (std::uint32_t i = 0; i < count_; ++i) {
      if (tables_->keys[pairs_[2 * i]] == key) return &tables_->values[pairs_[2 * i + 1]];
    }
    return nullptr;
  }
  bool contains(const QString& key) const { return find(key) != nullptr; }
  const_iterator begin() const { return const_iterator(tables_, pairs_); }
  const_iterator end() const { return const_iterator(tables_, pairs_ + 2 * std::size_t(count_)); }
  // The (key index, value index) pairs themselves.
  std::span<const std::uint32_t> indexPairs() const { return {pairs_, 2 * std::size_t(count_)}; }

 protected:
  const Tables* tables_ = nullptr;
  const std::uint32_t* pairs_ = nullptr;
  std::uint32_t count_ = 0;
};

// A read-only view of one flat float array (one part of a feature).
class MvtFloats {
 public:
  using value_type = float;
  using size_type = std::size_t;
  using iterator = const float*;
  using const_iterator = const float*;

  MvtFloats() = default;
  MvtFloats(const float* data, std::size_t size) : data_(data), size_(size) {}

  const float* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  float operator[](std::size_t i) const { return data_[i]; }
  const float* begin() const { return data_; }
  const float* end() const { return data_ + size_; }

  friend bool operator==(const MvtFloats& a, const MvtFloats& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  friend bool operator==(const MvtFloats& a, const std::vector<float>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  const float* data_ = nullptr;
  std::size_t size_ = 0;
};

// The parts of one feature: a read-only list of flat float arrays stored back to back
// in storage the list does not own (the decoded layer's MvtLayerData). Part k spans
// coords[starts[k]] .. coords[starts[k + 1]] (a tile holds far fewer than 2^32 floats).
class MvtPartList {
 public:
  using value_type = MvtFloats;
  using size_type = std::size_t;

  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = MvtFloats;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = MvtFloats;

    const_iterator() = default;
    const_iterator(const MvtPartList* list, std::size_t i) : list_(list), i_(i) {}
    MvtFloats operator*() const { return (*list_)[i_]; }
    MvtFloats operator[](difference_type n) const { return (*list_)[std::size_t(difference_type(i_) + n)]; }
    const_iterator& operator++() { ++i_; return *this; }
    const_iterator operator++(int) { const_iterator t = *this; ++i_; return t; }
    const_iterator& operator--() { --i_; return *this; }
    const_iterator operator--(int) { const_iterator t = *this; --i_; return t; }
    const_iterator& operator+=(difference_type n) { i_ = std::size_t(difference_type(i_) + n); return *this; }
    const_iterator& operator-=(difference_type n) { i_ = std::size_t(difference_type(i_) - n); return *this; }
    friend const_iterator operator+(const_iterator a, difference_type n) { return a += n; }
    friend const_iterator operator+(difference_type n, const_iterator a) { return a += n; }
    friend const_iterator operator-(const_iterator a, difference_type n) { return a -= n; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
      return difference_type(a.i_) - difference_type(b.i_);
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.i_ == b.i_; }
    friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.i_ <=> b.i_; }

   private:
    const MvtPartList* list_ = nullptr;
    std::size_t i_ = 0;
  };
  using iterator = const_iterator;

  MvtPartList() = default;
  // `starts` holds count + 1 offsets into `coords`.
  MvtPartList(const float* coords, const std::uint32_t* starts, std::size_t count)
      : coords_(coords), starts_(starts), count_(count) {}

  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  MvtFloats operator[](std::size_t k) const {
    return MvtFloats(coords_ + starts_[k], starts_[k + 1] - starts_[k]);
  }
  MvtFloats front() const { return (*this)[0]; }
  MvtFloats back() const { return (*this)[count_ - 1]; }
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, count_); }
  // Every float of every part, parts back to back.
  MvtFloats allCoords() const {
    return count_ ? MvtFloats(coords_ + starts_[0], starts_[count_] - starts_[0]) : MvtFloats();
  }

  friend bool operator==(const MvtPartList& a, const MvtPartList& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k) {
      if (!(a[k] == b[k])) return false;
    }
    return true;
  }
  friend bool operator==(const MvtPartList& a, const std::vector<std::vector<float>>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k) {
      if (!(a[k] == b[k])) return false;
    }
    return true;
  }

 private:
  const float* coords_ = nullptr;
  const std::uint32_t* starts_ = nullptr;
  std::size_t count_ = 0;
};

// The arrays behind one decoded layer's features, filled once and never changed. Each
// kept feature's floats (parts back to back), its part offsets (one per part plus a
// final end offset, relative to its first float) and its raw tag pairs lie in blocks of
// moderate size taken from the buffer pool (core/buffer_pool.h), so a layer makes a few
// allocations, none of them huge, and gives them back for the next tile. The layer's
// value table may lie in them too.
struct MvtLayerData {
  struct Block {
    std::byte* bytes;
    std::size_t size;  // as asked of the pool
  };
  MvtLayerData() = default;
  MvtLayerData(const MvtLayerData&) = delete;
  MvtLayerData& operator=(const MvtLayerData&) = delete;
  ~MvtLayerData();

  std::vector<Block> blocks;
};
using MvtLayerDataPtr = std::shared_ptr<const MvtLayerData>;

// A feature's parts together with a share of the storage they live in, so they stay
// valid on their own (what a prepared feature keeps).
class MvtSharedParts : public MvtPartList {
 public:
  MvtSharedParts() = default;
  MvtSharedParts(MvtLayerDataPtr owner, const MvtPartList& parts) : MvtPartList(parts), owner_(std::move(owner)) {}

 private:
  MvtLayerDataPtr owner_;
};

enum class MvtGeomType { unknown = 0, point = 1, lineString = 2, polygon = 3 };

// "MvtGeomType.<name>".
QString toString(MvtGeomType type);

// Raised for malformed tile bytes; the message is one of the fixed texts of the decoder.
class MvtFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct MvtLayer;

// A decoded feature's properties in place: its raw tag pairs when they are already one
// valid pair per key (as in nearly every tile), otherwise the pairs cleaned up as
// decodeProperties cleans them (out-of-range pairs left out, a repeated key merged) in a
// small array of its own. Valid while the layer lives. Move-only: the pairs may be its own.
class MvtProperties : public PropertyPairs<MvtLayer> {
 public:
  MvtProperties() = default;
  MvtProperties(const MvtLayer* layer, std::span<const std::uint32_t> pairs)
      : PropertyPairs(layer, pairs.data(), std::uint32_t(pairs.size() / 2)) {}
  MvtProperties(const MvtLayer* layer, std::vector<std::uint32_t> own)
      : PropertyPairs(layer, own.data(), std::uint32_t(own.size() / 2)), own_(std::move(own)) {}
  MvtProperties(MvtProperties&& o) noexcept = default;
  MvtProperties& operator=(MvtProperties&& o) noexcept = default;
  MvtProperties(const MvtProperties&) = delete;
  MvtProperties& operator=(const MvtProperties&) = delete;

 private:
  // The cleaned pairs when the raw ones could not be used (moving keeps its buffer).
  std::vector<std::uint32_t> own_;
};

// Neither copyable nor movable: its tags and parts are views into the layer's data, so a
// feature taken out of its layer could outlive that storage and read freed memory. It
// lives in its layer's MvtFeatureList and is used in place; a prepared feature that must
// outlive the layer keeps MvtSharedParts instead.
struct MvtFeature {
  MvtFeature() = default;
  MvtFeature(const MvtFeature&) = delete;
  MvtFeature& operator=(const MvtFeature&) = delete;
  MvtFeature(MvtFeature&&) = delete;
  MvtFeature& operator=(MvtFeature&&) = delete;

  std::int64_t id = 0;
  MvtGeomType type = MvtGeomType::unknown;
  // The raw tag pairs (key index, value index), unresolved. A view into the layer's
  // data: valid while the MvtLayer (or a copy of its `data`) lives.
  std::span<const std::uint32_t> tags;
  // Flat x0, y0, x1, y1, ... arrays in tile units: one part for points, one per line,
  // one per ring (closing point not repeated). A view into the layer's data, like tags.
  MvtPartList parts;
  double minX = std::numeric_limits<double>::infinity();
  double minY = std::numeric_limits<double>::infinity();
  double maxX = -std::numeric_limits<double>::infinity();
  double maxY = -std::numeric_limits<double>::infinity();
  // Every tag pair lies within the layer's tables and no key index comes twice.
  bool tagsPlain = false;

  // The properties, read in place in the layer's tables (see MvtProperties).
  MvtProperties properties(const MvtLayer& layer) const;
  // Resolves the tag pairs against the layer's tables into a map of copies. `wanted` null means every key.
  // Pairs whose indices fall outside the tables are skipped; an odd last tag is ignored.
  PropertyMap decodeProperties(const MvtLayer& layer, const QSet<QString>* wanted = nullptr) const;
  // The same with the wanted keys given per key index of the layer: keyWanted[k] is
  // non-zero when keys[k] is wanted (one entry per key of the layer).
  PropertyMap decodeProperties(const MvtLayer& layer, std::span<const std::uint8_t> keyWanted) const;
};

// The features of one layer, in a block of their own that never moves: a layer (and its
// list) can be moved, the features in it cannot. Filled by the decoder with emplace().
class MvtFeatureList {
 public:
  MvtFeatureList() = default;
  explicit MvtFeatureList(std::size_t capacity);
  MvtFeatureList(const MvtFeatureList&) = delete;
  MvtFeatureList& operator=(const MvtFeatureList&) = delete;
  MvtFeatureList(MvtFeatureList&& o) noexcept { swap(o); }
  MvtFeatureList& operator=(MvtFeatureList&& o) noexcept {
    MvtFeatureList gone(std::move(*this));
    swap(o);
    return *this;
  }
  ~MvtFeatureList();

  // A fresh feature at the end; the list never grows past the capacity it was made with.
  MvtFeature& emplace() {
    if (size_ == capacity_) throw std::length_error("MvtFeatureList is full");
    return *new (items_ + size_++) MvtFeature();
  }
  // Drops the last feature (one the decoder could not use).
  void popBack() { items_[--size_].~MvtFeature(); }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  MvtFeature& operator[](std::size_t i) { return items_[i]; }
  const MvtFeature& operator[](std::size_t i) const { return items_[i]; }
  const MvtFeature& at(std::size_t i) const {
    if (i >= size_) throw std::out_of_range("MvtFeatureList::at");
    return items_[i];
  }
  MvtFeature* begin() { return items_; }
  MvtFeature* end() { return items_ + size_; }
  const MvtFeature* begin() const { return items_; }
  const MvtFeature* end() const { return items_ + size_; }

 private:
  void swap(MvtFeatureList& o) noexcept {
    std::swap(items_, o.items_);
    std::swap(size_, o.size_);
    std::swap(capacity_, o.capacity_);
  }

  MvtFeature* items_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

namespace mvt_decoder {
class ValueTableBuilder;
}

// A layer's value table. A value that is a plain text is turned into a QString the first
// time it is read (tiles carry far more texts than a style reads); numbers, booleans and
// any unusual value message are decoded with the layer, so a malformed table still fails
// the decode. Reading is safe from several threads at once. Move-only.
class MvtValueTable {
 public:
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = MvtValue;
    using difference_type = std::ptrdiff_t;
    using pointer = const MvtValue*;
    using reference = const MvtValue&;

    const_iterator() = default;
    const_iterator(const MvtValueTable* table, std::size_t i) : table_(table), i_(i) {}
    const MvtValue& operator*() const { return (*table_)[i_]; }
    const MvtValue* operator->() const { return &(*table_)[i_]; }
    const_iterator& operator++() { ++i_; return *this; }
    const_iterator operator++(int) { const_iterator t = *this; ++i_; return t; }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.i_ == b.i_; }

   private:
    const MvtValueTable* table_ = nullptr;
    std::size_t i_ = 0;
  };
  using iterator = const_iterator;
  using value_type = MvtValue;
  using size_type = std::size_t;

  MvtValueTable() = default;
  MvtValueTable(const MvtValueTable&) = delete;
  MvtValueTable& operator=(const MvtValueTable&) = delete;
  MvtValueTable(MvtValueTable&& o) noexcept { swap(o); }
  MvtValueTable& operator=(MvtValueTable&& o) noexcept {
    MvtValueTable gone(std::move(*this));
    swap(o);
    return *this;
  }
  ~MvtValueTable();

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const MvtValue& operator[](std::size_t i) const {
    if (states_[i].load(std::memory_order_acquire) >= kReady) return values_[i];
    return decodeText(i);
  }
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, size_); }

  friend bool operator==(const MvtValueTable& a, const std::vector<MvtValue>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  friend class mvt_decoder::ValueTableBuilder;
  static constexpr std::uint8_t kRaw = 0;
  static constexpr std::uint8_t kBusy = 1;
  static constexpr std::uint8_t kReady = 2;
  // Ready and holding no text: nothing to destroy.
  static constexpr std::uint8_t kReadyPlain = 3;

  void swap(MvtValueTable& o) noexcept {
    std::swap(memory_, o.memory_);
    std::swap(values_, o.values_);
    std::swap(states_, o.states_);
    std::swap(size_, o.size_);
  }
  const MvtValue& decodeText(std::size_t i) const;

  // One allocation holding the states, the values (each constructed once ready), where
  // each undecoded text lies, the shared UTF-16 blocks and the texts' bytes.
  std::byte* memory_ = nullptr;
  MvtValue* values_ = nullptr;
  std::atomic<std::uint8_t>* states_ = nullptr;
  std::size_t size_ = 0;
};

struct MvtLayer {
  QString name;
  std::int64_t extent = 4096;
  std::vector<QString> keys;
  // No two keys hold the same text (as in nearly every tile): a key is then told apart by
  // its index alone.
  bool keysDistinct = false;
  MvtValueTable values;
  MvtFeatureList features;
  // Storage of every feature's parts and tags (shared, never changed).
  MvtLayerDataPtr data;
};

struct MvtTile {
  std::vector<MvtLayer> layers;
  // Problems that dropped part of the tile without failing it (English, for the log).
  std::vector<QString> warnings;
  // The whole tile was dropped over one of the decoder's limits (a warning says which).
  bool overLimit = false;
};

}  // namespace tilvex
