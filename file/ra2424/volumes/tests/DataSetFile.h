// A file of a test volume made through its data sets, as the track library
// writes one: created, the bytes written at the start, committed.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "file/ra2424/volumes/DataSet.h"
#include "file/ra2424/volumes/Volume.h"

namespace datasettest {

inline void WriteDataSet(Volume* v, std::string const& name, std::string const& bytes) {
  auto* ds = new mxDataSet(const_cast<char*>(name.c_str()), v, 1, 1);
  ASSERT_NE(ds->GetDataSetHandle(), nullptr) << name;
  EXPECT_EQ(ds->vDataSetWrite(0, 1, bytes.size(), const_cast<char*>(bytes.data()), false),
            bytes.size());
  ds->vDataSetCommitWrites();
  delete ds;
}

}  // namespace datasettest
