/*
 * Turns a server's error answer into an exception and writes the errors to be ignored into a later
 * request. CreateFromServerResult picks the route: an XML answer is read by element, any other
 * text is split at its markers. Both leave a list of ignore parameters, which AddIgnoreParam
 * extends and AssignIgnoreParams writes out.
 */
#include "NError.h"

#include "common/Variants.h"
#include "common/XMLUtils.h"

namespace {

// The code of a plain-text server error: the four characters that follow the
// "NERIM-" prefix, taken by position.
int NerimCode(const std::string& AText) {
  const size_t PrefixLength = 6;  // "NERIM-"
  int Code = -1;
  // The size check keeps substr from throwing. All four characters must form a number:
  // "NERIM-0042: text" gives 42, but "NERIM-42: text" gives -1.
  if (AText.size() <= PrefixLength || !TryStrToInt(AText.substr(PrefixLength, 4), Code)) return -1;
  return Code;
}

// A code of 0 counts as missing and gives -1.
int DocumentCode(pugi::xml_node ARoot) {
  int Code = -1;
  pugi::xml_attribute Attribute = ARoot.attribute("code");
  if (!Attribute || !TryStrToInt(Attribute.value(), Code) || Code == 0) return -1;
  return Code;
}

}  // namespace

// The list and its items share one element name, hence the two lookups. Items are added to those
// already held, and an empty list still gives true.
bool TIgnoreParams::Load(pugi::xml_node AData) {
  pugi::xml_node List = FindChildElement(AData, "IGNORE_PARAMS");
  if (!List) return false;
  for (pugi::xml_node Item = FindChildElement(List, "IGNORE_PARAMS"); Item; Item = NextSiblingElement(Item))
    push_back({Item.attribute("CODE").value(), Item.attribute("PARAM").value()});
  return true;
}

pugi::xml_node TIgnoreParams::AssignParam(pugi::xml_node ATaskData, const std::string& ACode) {
  pugi::xml_node Element = ATaskData.append_child("ignore_exception");
  Element.append_attribute("id") = ACode.c_str();
  return Element;
}

pugi::xml_node TIgnoreParams::AssignParam(pugi::xml_node ATaskData, const std::string& ACode,
                                          const std::string& AParam) {
  pugi::xml_node Element = AssignParam(ATaskData, ACode);
  Element.append_attribute("param") = AParam.c_str();
  return Element;
}

ENError::ENError(const std::string& ASource, const std::string& AMsg, const std::string& AInfo, int ACode)
    : Exception(ASource), FCode(ACode), FMsg(AMsg), FInfo(AInfo) {}

ENError::ENError(const std::string& AMsg, const std::string& AInfo) : ENError(AMsg, AMsg, AInfo, -1) {}

// "A<ALTERMSG>B<EXINFO>C" gives message A, info B and parameters C; "A<EXINFO>C" gives message A
// and parameters C. The info marker is sought only after the alternative one. The exception's own
// text stays whole.
ENError::ENError(const std::string& AMsg, int ACode) : Exception(AMsg), FCode(ACode) {
  const std::string AlterMarker = "<ALTERMSG>", InfoMarker = "<EXINFO>";
  size_t AlterPos = AMsg.find(AlterMarker);
  bool HasAlter = AlterPos != std::string::npos;
  std::string Rest = HasAlter ? AMsg.substr(AlterPos + AlterMarker.size()) : AMsg;
  if (HasAlter) FMsg = AMsg.substr(0, AlterPos);
  size_t InfoPos = Rest.find(InfoMarker);
  std::string BeforeInfo = InfoPos == std::string::npos ? Rest : Rest.substr(0, InfoPos);
  (HasAlter ? FInfo : FMsg) = BeforeInfo;
  if (InfoPos != std::string::npos) FParams = Rest.substr(InfoPos + InfoMarker.size());
}

ENError ENError::CreateFromServerResult(const std::string& AMsg) {
  // Not raising here makes a text that is not XML an ordinary case, handled as plain text below.
  TXMLRoot Root = LoadDocumentElement(AMsg, false);
  auto IgnoreParams = std::make_shared<TIgnoreParams>();
  ENError Error = Root ? ENError(AMsg, GetTagCDataText(Root.Node, "MESSAGE"), GetTagCDataText(Root.Node, "ALTERMSG"),
                                 DocumentCode(Root.Node))
                       : ENError("Произошла серверная ошибка \r" + AMsg, NerimCode(AMsg));
  if (Root) {
    Error.FParams = GetTagCDataText(Root.Node, "PARAMS");
    Error.FIgnorable = IgnoreParams->Load(Root.Node);
  }
  Error.FIgnoreParams = std::move(IgnoreParams);
  Error.FResponseData = AMsg;
  return Error;
}

void ENError::AddIgnoreParam(const std::string& ACode, const std::string& AParam) {
  if (!FIgnoreParams)
    FIgnoreParams = std::make_shared<TIgnoreParams>();
  else if (FIgnoreParams.use_count() > 1)  // a copy shares the list: give this one its own
    FIgnoreParams = std::make_shared<TIgnoreParams>(*FIgnoreParams);
  FIgnoreParams->push_back({ACode, AParam});
}

// No list writes nothing, but a list without a usable code falls back to this error's own code,
// without a parameter even when ACodeOnly is false.
void ENError::AssignIgnoreParams(pugi::xml_node ATaskData, bool ACodeOnly) const {
  if (!FIgnoreParams) return;
  bool Written = false;
  for (const TIgnoreParam& Param : *FIgnoreParams) {
    if (Param.Code.empty()) continue;
    if (ACodeOnly)
      TIgnoreParams::AssignParam(ATaskData, Param.Code);
    else
      TIgnoreParams::AssignParam(ATaskData, Param.Code, Param.Param);
    Written = true;
  }
  if (!Written) TIgnoreParams::AssignParam(ATaskData, std::to_string(FCode));
}

// For an XML answer the exception's own text is the whole document, so the message is taken
// instead.
std::string GetErrorText(const std::exception& AError) {
  if (auto* Error = dynamic_cast<const ENError*>(&AError)) return Error->Msg();
  return AError.what();
}
