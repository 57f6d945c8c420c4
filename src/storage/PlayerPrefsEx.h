#pragma once
// PlayerPrefsEx: the enciphered preferences store. Every entry's key and value are enciphered
// with Enc before they reach the platform store (mq::Prefs), numbers and records are converted to
// and from text (records as the JSON text of their fields), and every write is followed by a save.
// Keys are the plain names of Const::PrefsKey.
//
// Reads never fail: an absent entry, an empty one, one that does not decipher, or one whose text
// does not parse as the requested type yields the caller's default.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/prefs/Json.h"

namespace mirquenta {

// Wrapper records that store collections as JSON objects.
template <class T>
struct ArrayWrap {
  std::vector<T> array;
};
template <class T>
struct ListWrap {
  std::vector<T> list;
};
template <class K, class V>
struct DictionaryWrap {
  std::vector<K> keys;
  std::vector<V> values;
};

template <class T, class Visitor>
void MqJsonVisit(ArrayWrap<T>& self, Visitor&& visit) {
  visit("array", self.array);
}
template <class T, class Visitor>
void MqJsonVisit(const ArrayWrap<T>& self, Visitor&& visit) {
  visit("array", self.array);
}
template <class T, class Visitor>
void MqJsonVisit(ListWrap<T>& self, Visitor&& visit) {
  visit("list", self.list);
}
template <class T, class Visitor>
void MqJsonVisit(const ListWrap<T>& self, Visitor&& visit) {
  visit("list", self.list);
}
template <class K, class V, class Visitor>
void MqJsonVisit(DictionaryWrap<K, V>& self, Visitor&& visit) {
  visit("keys", self.keys);
  visit("values", self.values);
}
template <class K, class V, class Visitor>
void MqJsonVisit(const DictionaryWrap<K, V>& self, Visitor&& visit) {
  visit("keys", self.keys);
  visit("values", self.values);
}

class PlayerPrefsEx {
 public:
  PlayerPrefsEx() = delete;

  static void SetString(std::string_view key, std::string_view value);
  // The stored text, or `defaultValue` when the entry is absent, empty or does not decipher.
  static std::string GetString(std::string_view key, std::string_view defaultValue);
  // The same with nothing as the default.
  static std::optional<std::string> GetString(std::string_view key);

  static void SetInt(std::string_view key, std::int32_t value);
  static std::int32_t GetInt(std::string_view key, std::int32_t defaultValue);
  // Written in the shortest text that reads back as the same float, with "." as the decimal
  // separator whatever the device's language. A value that is not finite (infinity, NaN) is not
  // written: the stored value stays and a warning is logged (once per key until a finite write).
  static void SetFloat(std::string_view key, float value);
  static float GetFloat(std::string_view key, float defaultValue);

  template <class T>
  static void SetObject(std::string_view key, const T& obj) {
    SetString(key, mq::json::ToJsonText(obj));
  }
  // A record read from the stored JSON text into a freshly constructed T (fields missing from the
  // text keep their constructor values), or `def` when absent or not a JSON object.
  template <class T>
  static T GetObject(std::string_view key, const T& def) {
    auto text = GetString(key);
    if (!text || text->empty()) return def;
    mq::json::Json parsed;
    if (!mq::json::Parse(*text, parsed) || !parsed.is_object()) return def;
    T obj{};
    mq::json::FromJson(parsed, obj);
    return obj;
  }

  template <class T>
  static void SetArray(std::string_view key, const std::vector<T>& arr) {
    SetObject(key, ArrayWrap<T>{arr});
  }
  template <class T>
  static std::vector<T> GetArray(std::string_view key, const std::vector<T>& def) {
    auto wrap = GetWrap<ArrayWrap<T>>(key);
    return wrap ? std::move(wrap->array) : def;
  }

  template <class T>
  static void SetList(std::string_view key, const std::vector<T>& list) {
    SetObject(key, ListWrap<T>{list});
  }
  template <class T>
  static std::vector<T> GetList(std::string_view key, const std::vector<T>& def) {
    auto wrap = GetWrap<ListWrap<T>>(key);
    return wrap ? std::move(wrap->list) : def;
  }

  // Any map type (std::map, std::unordered_map...): stored as parallel key and value arrays in the
  // map's iteration order.
  template <class Map>
  static void SetDictionary(std::string_view key, const Map& dic) {
    DictionaryWrap<typename Map::key_type, typename Map::mapped_type> wrap;
    for (const auto& [k, v] : dic) {
      wrap.keys.push_back(k);
      wrap.values.push_back(v);
    }
    SetObject(key, wrap);
  }
  // Pairs keys[i] with values[i] into a new map (a repeated key keeps its last value), or `def`
  // when absent or when the two arrays differ in length.
  template <class Map>
  static Map GetDictionary(std::string_view key, const Map& def) {
    auto wrap = GetWrap<DictionaryWrap<typename Map::key_type, typename Map::mapped_type>>(key);
    if (!wrap || wrap->keys.size() != wrap->values.size()) return def;
    Map out;
    for (std::size_t i = 0; i < wrap->keys.size(); ++i)
      out.insert_or_assign(std::move(wrap->keys[i]), std::move(wrap->values[i]));
    return out;
  }

  // Whether anything is stored under the key (readable or not).
  static bool HasKey(std::string_view key);
  static void DeleteKey(std::string_view key);
  // Removes every entry of the platform store, the plain ones (password, salt, markers) included.
  static void DeleteAll();
  static void Save();

 private:
  template <class W>
  static std::optional<W> GetWrap(std::string_view key) {
    auto text = GetString(key);
    if (!text || text->empty()) return std::nullopt;
    mq::json::Json parsed;
    if (!mq::json::Parse(*text, parsed) || !parsed.is_object()) return std::nullopt;
    W wrap{};
    mq::json::FromJson(parsed, wrap);
    return wrap;
  }
};

}  // namespace mirquenta
