// The map of the clusters that the projects' regions use, which reclaim and
// repair mark region by region.
//
// So far only passed through by the records.
#pragma once

class ClusterMap {};
