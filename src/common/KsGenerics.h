// TStringList<T>: a list of string keys, each carrying one object of type T that
// the list owns (deleting an entry, clearing or destroying the list frees it). Keys
// compare with or without regard to ASCII case; once sorted, the list stays sorted
// and finds keys by binary search. A list belongs to one thread at a time.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/NSysUtils.h"

template <class T>
class TStringList {
 public:
  explicit TStringList(bool ACaseSensitive = false) : FCaseSensitive(ACaseSensitive) {}
  TStringList(const TStringList&) = delete;
  TStringList& operator=(const TStringList&) = delete;
  virtual ~TStringList() = default;

  int Count() const { return static_cast<int>(FItems.size()); }
  const std::string& Strings(int AIndex) const { return FItems[AIndex].Key; }
  bool Sorted() const { return FSorted; }

  // Adds the key with its object: at the end, or at its place when sorted (after
  // equal keys). Gives the index.
  int AddData(const std::string& AKey, std::unique_ptr<T> AData) {
    auto Where = FSorted ? std::upper_bound(FItems.begin(), FItems.end(), AKey, KeyBeforeItem()) : FItems.end();
    return static_cast<int>(FItems.insert(Where, TItem{AKey, std::move(AData)}) - FItems.begin());
  }
  T* GetData(int AIndex) const { return FItems[AIndex].Data.get(); }
  // Replaces (and frees) the object at the index.
  void SetData(int AIndex, std::unique_ptr<T> AData) { FItems[AIndex].Data = std::move(AData); }
  // The index of the object by identity, searched from the start; -1 when absent.
  int IndexOfData(const T* AData) const {
    for (size_t I = 0; I < FItems.size(); ++I)
      if (FItems[I].Data.get() == AData) return static_cast<int>(I);
    return -1;
  }
  // Sorted list: true and the index of the first equal key, or false and the index
  // where the key would go. Unsorted list: a linear search.
  bool Find(const std::string& AKey, int& AIndex) const {
    if (!FSorted) {
      AIndex = IndexOf(AKey);
      return AIndex >= 0;
    }
    auto Where = std::lower_bound(FItems.begin(), FItems.end(), AKey, ItemBeforeKey());
    AIndex = static_cast<int>(Where - FItems.begin());
    return Where != FItems.end() && Compare(Where->Key, AKey) == 0;
  }
  int IndexOf(const std::string& AKey) const {
    if (FSorted) {
      int Index = -1;
      return Find(AKey, Index) ? Index : -1;
    }
    for (size_t I = 0; I < FItems.size(); ++I)
      if (Compare(FItems[I].Key, AKey) == 0) return static_cast<int>(I);
    return -1;
  }
  // Compares two keys as the list does (<0, 0, >0).
  int Compare(const std::string& A, const std::string& B) const {
    return FCaseSensitive ? A.compare(B) : CompareText(A, B);
  }

  // Sorts the keys (equal keys keep their order) and keeps the list sorted.
  void Sort() {
    if (FCaseSensitive) {
      std::stable_sort(FItems.begin(), FItems.end(), [](const TItem& A, const TItem& B) { return A.Key < B.Key; });
    } else {
      SortFolded();
    }
    FSorted = true;
  }
  void Delete(int AIndex) { FItems.erase(FItems.begin() + AIndex); }
  void Clear() { FItems.clear(); }

 private:
  struct TItem {
    std::string Key;
    std::unique_ptr<T> Data;
  };
  // Sorts by lower-case copies of the keys: the same order as CompareText, with a
  // byte comparison per step instead of folding both keys again each time.
  void SortFolded() {
    std::vector<std::pair<std::string, size_t>> Order(FItems.size());
    for (size_t I = 0; I < FItems.size(); ++I) Order[I] = {LowerCase(FItems[I].Key), I};
    std::sort(Order.begin(), Order.end());
    std::vector<TItem> Sorted;
    Sorted.reserve(FItems.size());
    for (auto& Entry : Order) Sorted.push_back(std::move(FItems[Entry.second]));
    FItems = std::move(Sorted);
  }
  auto KeyBeforeItem() const {
    return [this](const std::string& AKey, const TItem& AItem) { return Compare(AKey, AItem.Key) < 0; };
  }
  auto ItemBeforeKey() const {
    return [this](const TItem& AItem, const std::string& AKey) { return Compare(AItem.Key, AKey) < 0; };
  }

  std::vector<TItem> FItems;
  bool FCaseSensitive;
  bool FSorted = false;
};
