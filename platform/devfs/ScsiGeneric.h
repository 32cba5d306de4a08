// The host's SCSI generic interface (the sg_io_hdr of SG_IO), for a real
// drive that a device path reaches through dev_ioctl.
#pragma once

#include <scsi/sg.h>
