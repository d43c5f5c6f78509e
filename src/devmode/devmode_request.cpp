/*
 * Checks a DevMode request's mode and parameter block, then answers the size request with the
 * fixed stored-section size. Default requests go to DefaultRequest and every other accepted mode
 * goes to MergeRequest.
 */
#include "devmode/devmode_request.h"

#include "devmode/devmode_operations.h"
#include "platform/last_error.h"

namespace kv {

namespace {

bool RequestIsWellFormed(DWORD mode, const OEMDMPARAM* p) {
  if (mode < OEMDM_SIZE || mode > OEMDM_VALIDATE) return false;
  if (!p || p->cbSize < sizeof(OEMDMPARAM) || !p->hPrinter || !p->hModule) return false;
  // A nonzero buffer size needs an output pointer to go with it.
  if (p->cbBufSize != 0 && !p->pOEMDMOut) return false;
  if (mode == OEMDM_VALIDATE && !p->pOEMDMIn) return false;
  // Every mode except size writes a whole stored section, so the output buffer must hold
  // kStoredSectionSize bytes.
  if (mode != OEMDM_SIZE && p->cbBufSize < kStoredSectionSize) return false;
  return true;
}

}  // namespace

bool HandleDevModeRequest(DWORD mode, POEMDMPARAM param) {
  if (!RequestIsWellFormed(mode, param)) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  if (mode == OEMDM_SIZE) {
    // The size request only reports the section size and touches no buffer.
    param->cbBufSize = kStoredSectionSize;
    return true;
  }
  if (mode == OEMDM_DEFAULT) return devmode::DefaultRequest(*param);
  return devmode::MergeRequest(mode, *param);
}

}  // namespace kv
