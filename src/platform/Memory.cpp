#include "Memory.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstdint>

#include "OSError.h"

namespace {

// The x86-64 huge page; a region smaller than one gains nothing from the advice.
constexpr uintptr_t HugePageSize = uintptr_t(2) << 20;

}  // namespace

bool TryAdviseHugePages(void* AAddress, size_t ASize) {
  uintptr_t Begin = reinterpret_cast<uintptr_t>(AAddress);
  uintptr_t End = Begin + ASize;
  uintptr_t AlignedBegin = (Begin + HugePageSize - 1) & ~(HugePageSize - 1);
  uintptr_t AlignedEnd = End & ~(HugePageSize - 1);
  if (AlignedEnd <= AlignedBegin) return false;
  if (madvise(reinterpret_cast<void*>(AlignedBegin), AlignedEnd - AlignedBegin, MADV_HUGEPAGE) == 0)
    return true;
  SetLastOSError(errno);
  return false;
}
