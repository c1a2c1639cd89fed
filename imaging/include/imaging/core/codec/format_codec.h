#pragma once
// The seam between the imaging library and the codec library: every file format is one
// ImageFormatCodec; readers, frames, row iterators and writers are handed out by it.
// Optional capabilities are separate interfaces found by dynamic_cast.
//
// Across this seam sizes put the height first and region corners are (row, column).
// Objects returned by open, create and property getters belong to the caller; codecs
// belong to the codec library and are only listed by the session.

#include "imaging/core/codec/data_stream_interface.h"
#include "imaging/core/codec/direct_tile_read_interface.h"
#include "imaging/core/codec/file_handle_interface.h"
#include "imaging/core/codec/find_file_interface.h"
#include "imaging/core/codec/format_codec_api_version_interface.h"
#include "imaging/core/codec/format_codec_streaming_interface.h"
#include "imaging/core/codec/image_format_codec.h"
#include "imaging/core/codec/read_image_file_frame_interface.h"
#include "imaging/core/codec/read_image_file_interface.h"
#include "imaging/core/codec/row_iterator_interface.h"
#include "imaging/core/codec/sub_region_row_iterator_interface.h"
#include "imaging/core/codec/sub_sampling_interface.h"
#include "imaging/core/codec/sub_sampling_row_iterator_interface.h"
#include "imaging/core/codec/write_image_file_frame_interface.h"
#include "imaging/core/codec/write_image_file_interface.h"
#include "imaging/core/paging/add_paging_volume_interface.h"
