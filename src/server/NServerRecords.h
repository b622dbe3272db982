// The documents that the session reads for the job layer and for data users: the
// job status (a "status" element or an array of six values) and the metadata of a
// data provider (field descriptions as a document or as arrays). Plain records and
// stateless readers; any thread.
#pragma once

#include <string>
#include <vector>

#include "common/Variants.h"
#include "server/NServerIntf.h"

// Fills the record from the transport's answer: a text whose root element holds a
// child "status" with the six attributes, or an array of the six values in record
// order. Raises the XML helpers' errors for a missing element or attribute,
// EConvertError for a number that is not an integer and for any other kind of value.
void ReadJobStatus(const Variant& AData, TNServerJobStatus& AStatus);

enum class TNDataType { dtString = 0, dtDateTime = 1, dtLong = 2, dtCurrency = 3, dtBCD = 4, dtBinary = 5 };

struct TNServerFieldDef {
  std::string Name;
  TNDataType DataType = TNDataType::dtString;
  int Length = 0;
  int Scale = 0;
  bool unused = false;  // never filled
};
using TNServerFieldDefs = std::vector<TNServerFieldDef>;

struct TNServerMetadata {
  TNServerFieldDefs Fields;
  TNServerFieldDefs Header;
  TNServerFieldDefs Params;

  // The root's children "fields", "header" and "params" (each required) hold one
  // element per field with the attributes "type", "name", "len" and "scale".
  void LoadFromXML(const std::string& AXML);
  // Elements 0, 1, 2 for Fields, Header, Params; each an array of four parallel
  // arrays (types, names, lengths, scales).
  void LoadFromVariant(const Variant& AData);
};
