/*
 * Turns the server's answers about job status and provider metadata into plain records. Each kind
 * of answer comes either as XML text or as nested variant arrays, and both forms end in the same
 * record. The small helpers at the top check type, index and range, so a malformed answer raises
 * an exception instead of yielding a made-up value. The readers keep no state between calls.
 */
#include "NServerRecords.h"

#include "common/NXMLUtils.h"

namespace {

[[noreturn]] void RaiseInvalidVariant() { throw EConvertError("Invalid variant type conversion"); }

// The result is a reference, so AValue has to outlive it.
const TVariantArray& AsArray(const Variant& AValue) {
  if (!AValue.IsArray()) RaiseInvalidVariant();
  return AValue.AsArray();
}

// Only a missing element is an error; extra elements at the end of an array go unnoticed.
const Variant& Element(const TVariantArray& AArray, size_t AIndex) {
  if (AIndex >= AArray.size()) throw ERangeError("Range check error");
  return AArray[AIndex];
}

// Accepts 0 to 5; -1 or 6 raises ERangeError. The check relies on dtBinary being the last
// enumerator, so a type added after it must become the new upper bound.
TNDataType ToDataType(int AValue) {
  if (AValue < 0 || AValue > static_cast<int>(TNDataType::dtBinary)) throw ERangeError("Range check error");
  return static_cast<TNDataType>(AValue);
}

int IntAttribute(pugi::xml_node ANode, const char* AName) { return VarToInt(GetRequiredAttribute(ANode, AName)); }

std::string TextAttribute(pugi::xml_node ANode, const char* AName) {
  return VarToStr(GetRequiredAttribute(ANode, AName));
}

void ReadStatusElement(const std::string& AText, TNServerJobStatus& AStatus) {
  // Root has to stay in scope while Status is read, because a pugi node is only a handle into the
  // loaded document.
  TXMLRoot Root = LoadXMLRoot(AText);
  pugi::xml_node Status = GetChildNode(Root.Node, "status");
  AStatus.globalWorkAmount = IntAttribute(Status, "global_work_amount");
  AStatus.globalCompletionStatus = IntAttribute(Status, "global_completion_status");
  AStatus.globalTaskName = TextAttribute(Status, "global_task_name");
  AStatus.localWorkAmount = IntAttribute(Status, "local_work_amount");
  AStatus.localCompletionStatus = IntAttribute(Status, "local_completion_status");
  AStatus.localTaskName = TextAttribute(Status, "local_task_name");
}

// The position alone gives a value its meaning. With five values the first five members are filled
// before ERangeError is raised for the sixth.
void ReadStatusArray(const TVariantArray& AValues, TNServerJobStatus& AStatus) {
  AStatus.globalWorkAmount = VarToInt(Element(AValues, 0));
  AStatus.globalCompletionStatus = VarToInt(Element(AValues, 1));
  AStatus.globalTaskName = VarToStr(Element(AValues, 2));
  AStatus.localWorkAmount = VarToInt(Element(AValues, 3));
  AStatus.localCompletionStatus = VarToInt(Element(AValues, 4));
  AStatus.localTaskName = VarToStr(Element(AValues, 5));
}

TNServerFieldDefs FieldsFromXML(pugi::xml_node AList) {
  TNServerFieldDefs Fields;
  for (pugi::xml_node Field : ChildElements(AList)) {
    TNServerFieldDef Def;
    Def.DataType = ToDataType(IntAttribute(Field, "type"));
    Def.Name = TextAttribute(Field, "name");
    Def.Length = IntAttribute(Field, "len");
    Def.Scale = IntAttribute(Field, "scale");
    Fields.push_back(Def);
  }
  return Fields;
}

// The data is stored by column, and the number of names decides how many fields there are. Types
// [0, 2], names ["NAME", "ID"], lengths [20, 0] and scales [0, 0] give a dtString field NAME of
// length 20 and a dtLong field ID. A shorter types, lengths or scales array raises ERangeError.
TNServerFieldDefs FieldsFromVariant(const Variant& AData) {
  const TVariantArray& Columns = AsArray(AData);
  const TVariantArray& Types = AsArray(Element(Columns, 0));
  const TVariantArray& Names = AsArray(Element(Columns, 1));
  const TVariantArray& Lengths = AsArray(Element(Columns, 2));
  const TVariantArray& Scales = AsArray(Element(Columns, 3));
  TNServerFieldDefs Fields;
  for (size_t I = 0; I < Names.size(); ++I) {
    TNServerFieldDef Def;
    Def.DataType = ToDataType(VarToInt(Element(Types, I)));
    Def.Name = VarToStr(Names[I]);
    Def.Length = VarToInt(Element(Lengths, I));
    Def.Scale = VarToInt(Element(Scales, I));
    Fields.push_back(Def);
  }
  return Fields;
}

}  // namespace

void ReadJobStatus(const Variant& AData, TNServerJobStatus& AStatus) {
  // Drops what an earlier call left, though a failure further on can still leave the record partly
  // filled.
  AStatus = TNServerJobStatus();
  if (AData.IsString())
    ReadStatusElement(AData.AsString(), AStatus);
  else if (AData.IsArray())
    ReadStatusArray(AData.AsArray(), AStatus);
  else
    RaiseInvalidVariant();  // a status that says nothing must not read as "0 of 0: done"
}

// The lists are replaced one after another, so a missing "header" raises when Fields is already
// new and Header still old. TNServer::GetMetadata starts from an empty record for this reason or
// not, and so never mixes two providers.
void TNServerMetadata::LoadFromXML(const std::string& AXML) {
  TXMLRoot Root = LoadXMLRoot(AXML);
  Fields = FieldsFromXML(GetChildNode(Root.Node, "fields"));
  Header = FieldsFromXML(GetChildNode(Root.Node, "header"));
  Params = FieldsFromXML(GetChildNode(Root.Node, "params"));
}

// Fewer than three lists raise ERangeError; an empty names array within a list simply gives no
// fields.
void TNServerMetadata::LoadFromVariant(const Variant& AData) {
  const TVariantArray& Lists = AsArray(AData);
  Fields = FieldsFromVariant(Element(Lists, 0));
  Header = FieldsFromVariant(Element(Lists, 1));
  Params = FieldsFromVariant(Element(Lists, 2));
}
