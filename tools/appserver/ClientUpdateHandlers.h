// The CLIENTUPDATE requests: get_resource_description (the updater's parameters),
// compare_files (copy and delete instructions decided by size and CRC-32 against
// the reference folder) and get_file (one base64 chunk of a reference file).
// Over an immutable folder and options; the next chunk of a file being fetched is
// read ahead, and the CRC-32 of reference files is kept while they do not change.
// Any thread.
#pragma once

#include <memory>
#include <string>

#include <pugixml.hpp>

#include "AppServerOptions.h"
#include "ChecksumCache.h"
#include "ChunkReadAhead.h"
#include "ReferenceFolder.h"
#include "ServedChunks.h"

class TClientUpdateHandlers {
 public:
  TClientUpdateHandlers(const TAppServerOptions& AOptions, const TReferenceFolder& AFolder);
  ~TClientUpdateHandlers();

  // The answer document for the request element, serialised. Raises
  // EServerRefusal for an unknown action or a request it cannot serve.
  std::string Handle(pugi::xml_node ARequest) const;

  std::string ResourceDescription() const;
  std::string CompareFiles(pugi::xml_node ARequest) const;
  std::string GetFile(pugi::xml_node ARequest) const;

 private:
  // Logs (and with StrictOffsets refuses) an offset that does not follow a served
  // chunk of the name.
  void CheckOffset(const std::string& AName, int64_t AOffset) const;
  void PlanAhead(const std::string& AName, const TChunkKey& AChunk, int64_t ALimit, const TFileStamp& AStamp) const;

  const TAppServerOptions& FOptions;
  const TReferenceFolder& FFolder;
  std::unique_ptr<TChunkReadAhead> FReadAhead;
  std::unique_ptr<TChecksumCache> FChecksums;  // kept between requests
  std::unique_ptr<TServedChunks> FServed;
};

// The largest chunk that get_file gives, whatever max_size asks for.
inline constexpr int64_t MaxChunkSize = 16 * 1024 * 1024;
// The largest chunk that is read ahead (a few wait at a time).
inline constexpr int64_t MaxReadAheadChunk = 1024 * 1024;
