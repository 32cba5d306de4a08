// How the engine's waveform overview store sees the regions of the model.
#include "model/RegionWaveHooks.h"

#include "engine/QD6.h"
#include "model/FileMap.h"
#include "model/Region.h"
#include "model/RegionList.h"

// Fills the static hook table QD6::waveHooks with lambdas that hold no state, so the engine can
// ask about regions, lists and file maps; each hook answers a null object with false, null or 0
// instead of touching it.
void InstallRegionWaveHooks() {
  QD6WaveHooks& h = QD6::waveHooks;
  h.span = [](Region const* r, WaveSpan* out) {
    if (r == nullptr || out == nullptr) return false;
    out->start = r->StartSample();
    out->fileOffset = r->FileOffset();
    out->length = r->Length();
    out->file = r->AudioFile();
    return true;
  };
  // File identifier 0 stands for no file, so it gives null without a lookup in the engine.
  h.openFile = [](Region const* r) -> AudioFile* {
    return r != nullptr && theQD6 != nullptr && r->File().ID() != 0 ? theQD6->GetFile(r->File())
                                                                    : nullptr;
  };
  h.listCount = [](RegionList* l) { return l != nullptr ? l->GetCount() : 0; };
  h.listRegion = [](RegionList* l, int i) { return l != nullptr ? l->GetAt(i) : nullptr; };
  h.listLength = [](RegionList* l) { return l != nullptr ? l->Length().Sample() : 0LL; };
  h.fileMapLookup = [](FileMap* map, unsigned long oldID, unsigned long* newID) {
    return map != nullptr ? map->Lookup(oldID, newID) : 0;
  };
}
