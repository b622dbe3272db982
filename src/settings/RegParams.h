// TParams: named, typed settings held in memory and mirrored in one registry section;
// subclasses declare them in SetDefaults, changes are written at once and announced
// to listeners. Owns its section and parameters; GUI thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/Variants.h"
#include "settings/KsRegistry.h"

// mdNormal writes every change to the registry; mdSetDefault (while the defaults are
// being declared) writes nothing.
enum TParamMode { mdNormal, mdSetDefault };
// tpInt64 is named but refused.
enum TParamType { tpInteger, tpBool, tpString, tpInt64 };

using TClientParamsListener = std::function<void()>;
// A listener as it is added and removed: the handle is the listener's identity (two
// handles made from equal procedures are two listeners). The store shares the
// handle while the listener is added.
using TListenerHandle = std::shared_ptr<const TClientParamsListener>;
TListenerHandle MakeListener(TClientParamsListener AProc);

struct TParamData {
  Variant value;
  TParamType vType = tpInteger;
  std::vector<TListenerHandle> listeners;  // in the order they were added
};

class TParams {
 public:
  // Mode mdNormal, the section RegistryRoot + "Params", no parameters; loads nothing.
  TParams();
  virtual ~TParams();
  TParams(const TParams&) = delete;
  TParams& operator=(const TParams&) = delete;

  // Reset, then every parameter (in name order) takes the registry value of its name,
  // its current value serving as the default; listeners are not called and nothing
  // is written. Registry errors pass on; the parameters then keep their defaults.
  virtual void Load();
  // Declares the defaults again (SetDefaults in mode mdSetDefault), writing nothing;
  // the previous mode comes back whatever happens.
  void Reset();

  // Adds the listener unless it is there already; Exception "Параметр <name> не
  // найден" for an unknown name.
  void addListener(const std::string& AName, const TListenerHandle& AListener);
  void removeListener(const std::string& AName, const TListenerHandle& AListener);

  const std::string& CurrentSection() const { return FReg->Section(); }
  void SetCurrentSection(const std::string& ASection) { FReg->SetSection(ASection); }
  TParamMode Mode() const { return FMode; }

 protected:
  // Declares every parameter with its default through SetValue.
  virtual void SetDefaults() = 0;

  // A copy of the value; Exception "Параметр <name> не найден" for an unknown name.
  Variant GetValue(const std::string& AName) const;
  // Changes a parameter (listeners called, value written in mdNormal) unless it holds
  // an equal value already; declares a new one (an integer of at most 32 bits, a
  // Boolean or a string) without calling anyone, writing it in mdNormal. A 64-bit
  // integer raises "Параметр int64 пока не обрабатывается", other types "Неверный
  // тип параметра". A failed write leaves the new value in memory.
  void SetValue(const std::string& AName, const Variant& AValue);

  TKsRegistry& Reg() { return *FReg; }

 private:
  struct TNameLess {
    bool operator()(const std::string& A, const std::string& B) const;
  };
  using TValueList = std::map<std::string, TParamData, TNameLess>;

  TValueList::iterator IndexOfParam(const std::string& AName);
  TValueList::const_iterator IndexOfParam(const std::string& AName) const;
  void WriteParam(const std::string& AName, const TParamData& AData);
  Variant ReadParam(const std::string& AName, const TParamData& AData);

  TParamMode FMode = mdNormal;
  TValueList FValueList;
  std::unique_ptr<TKsRegistry> FReg;
};

// The type of a new parameter's value; raises as SetValue does for the refused ones.
TParamType ClassifyParamValue(const Variant& AValue);
// Whether two values are the same after conversion: numbers by value (a Boolean
// counts as -1 or 0), a text against a number or Boolean by the number it spells.
bool SameParamValue(const Variant& A, const Variant& B);
