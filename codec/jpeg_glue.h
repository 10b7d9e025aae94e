#pragma once
// JPEG reading over files and in-memory buffers (libjpeg, 62 interface), baseline writing, and
// the repair of the JPEG streams that SWF files carry. libjpeg errors never escape: the functions return false.
//
// Thread safety: every function here may run on several threads at once (each call has its own
// libjpeg state).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// True when the file (UTF-8 path) holds a readable JPEG header.
bool IsJpegFile(const std::string& path);

// Width and height from a JPEG file's header.
bool ReadJpegFileSize(const std::string& path, uint32_t& width, uint32_t& height);

// Width and height from a JPEG held in memory; both 0 (and false) for a null buffer or an error.
bool ReadJpegMemorySize(const uint8_t* data, size_t size, uint32_t& width, uint32_t& height);

// Decodes a JPEG held in memory to 3 bytes R, G, B a pixel, rows first row first. Grey pictures
// repeat the grey value; CMYK and YCCK pictures are converted to RGB.
bool DecodeJpegFromMemory(const uint8_t* data, size_t size, std::vector<uint8_t>& rgb,
                          uint32_t& width, uint32_t& height);

// Whether the JPEG decodes whole: false for a library error and for data that ends before the
// picture does (the library would make up the missing rows).
bool JpegReadsToItsEnd(const uint8_t* data, size_t size);

// Compresses rows of width x 3 bytes R, G, B (top row first) at the quality (clamped to 1 ... 100)
// into a baseline JFIF stream. A dpi of 1 ... 65535 is recorded as the JFIF density in dots per
// inch; 0 records none (a 1:1 aspect without a unit). False, out empty, for a null picture, a side
// of 0 or above 65535, more than 2^27 pixels, or a library error.
bool EncodeJpegRgb(const uint8_t* rgb, uint32_t width, uint32_t height, int quality, std::vector<uint8_t>& out,
                   uint32_t dpi = 0);

// Rewrites a JPEG losslessly (DCT coefficients copied, no re-compression) into a new stream.
bool RewriteJpegLossless(const uint8_t* data, size_t size, std::vector<uint8_t>& out);

// Joins an SWF JPEGTables block with a JPEG image that lacks its tables: the tables' markers go
// just before the image's first start-of-scan. False (nothing) for an image of 3 bytes or fewer;
// a copy of the image when the parts are not both framed by start- and end-of-image markers.
bool JoinJpegTables(const uint8_t* tables, size_t tablesSize, const uint8_t* image, size_t imageSize,
                    std::vector<uint8_t>& out);

// Repairs the JPEG data of an SWF bitmap: a leading FF D9 FF D8 is taken as FF D8 FF D9, and data
// made of a tables stream followed by an image stream is joined into one JPEG; anything else is
// copied. False (nothing) for 7 bytes or fewer.
bool RepairSwfJpeg(const uint8_t* data, size_t size, std::vector<uint8_t>& out);
