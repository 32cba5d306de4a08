// A file of a test volume made through its data sets, as the track library
// writes one: created, the bytes written at the start, committed.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "file/ra2424/volumes/DataSet.h"
#include "file/ra2424/volumes/Volume.h"
#include "tests/support/Bytes.h"

namespace datasettest {

inline void WriteDataSet(Volume* v, std::string const& name, std::string const& bytes) {
  auto* ds = new mxDataSet(const_cast<char*>(name.c_str()), v, 1, 1);
  ASSERT_NE(ds->GetDataSetHandle(), nullptr) << name;
  EXPECT_EQ(ds->vDataSetWrite(0, 1, bytes.size(), const_cast<char*>(bytes.data()), false),
            bytes.size());
  ds->vDataSetCommitWrites();
  delete ds;
}

// Write protection on: a data set to be written to is refused.
inline void ExpectWriteProtectRefuses(Volume* v, char* name) {
  v->SetWriteProtect(1);
  auto* refused = new mxDataSet(name, v, 1, 1);
  EXPECT_EQ(refused->GetDataSetHandle(), nullptr);
  delete refused;
}

// A mono 16-bit 48 kHz WAV file that sox synthesises at the host path `wav`
// (`synth`: the arguments of its synth effect), written into the volume as
// the data set `name`.
inline void WriteSoxTake(Volume* v, std::string const& name, std::string const& wav,
                         std::string const& synth) {
  std::string const command = "sox -q -n -r 48000 -b 16 -c 1 '" + wav + "' synth " + synth;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  ASSERT_NO_FATAL_FAILURE(WriteDataSet(v, name, testsupport::ReadAll(wav)));
}

}  // namespace datasettest
