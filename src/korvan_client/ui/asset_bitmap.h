#pragma once
// The loader of the interface's BMP and GIF pictures.
class CRendererPixelMap;
class CRendererDrawPort;
class PIXEL_MAP;

// Loads "name" (a ".bmp" or ".BMP" file through the bitmap reader, which takes the archives' copy
// first and the disk's then, or a ".gif"/".GIF" file from the disk) into a new pixel map made
// through `port` in its format; the caller owns it. With archive_only false a bitmap must also
// exist on the disk. colour_keyed gives a bitmap the source colour key key_colour. Each picture
// read is named in the asset list. Any other name gives null without a log line; a bitmap neither
// the archives nor the disk hold gives null after the reader's "ReadBmpImage - Failed to load -> "
// and the name; a file missing from the disk where it must be, or a picture that does not decode,
// logs "ERROR: Unable to load asset: " and the name, and gives null.
CRendererPixelMap* LoadAssetBitmap(CRendererDrawPort* port, const char* name, bool archive_only, bool colour_keyed,
                                   int key_colour);
// A picture of the interface loaded through the screen's draw port with the archive switch of the
// "set_varnel_on" command: LoadAssetBitmap's rules, the colour key `key` when keyed.
CRendererPixelMap* LoadInterfaceArt(const char* name, bool keyed = false, int key = 0);
// The toolkit's loader of a dialog's background: LoadAssetBitmap with the archive switch of the
// "set_varnel_on" command and no colour key.
PIXEL_MAP* KV_LoadDialogArt(CRendererDrawPort* port, const char* name);
