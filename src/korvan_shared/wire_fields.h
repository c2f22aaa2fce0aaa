#pragma once
// Checked readers of the fields that game objects append to their data: texts and id sets whose
// lengths come from the message are compared with what the message still holds before anything
// is read or created.
#include <string>

class KV_OBJECT_BASE;
class KV_SET;
class PACKET;

// A 16-bit length, then that many bytes. False, with `text` unchanged, when the message ends
// early; the length is checked before the bytes are taken.
bool ReadText(PACKET& packet, std::string* text);

// A 16-bit count, then that many ids, each inserted by id (found or created through the holder's
// dictionary) into a set of the holder. The whole list is read before the first insertion, so
// that a count larger than the message (logged) or a short list inserts nothing. Members already
// held stay. An id naming the holder, or an object that holds it, is left out (HOLDER_CHECK). In a
// set where objects lie (KV_JITTER::IsPlace), an object that lies elsewhere is left out too
// (logged, KV_JITTER::LiesElsewhereThan), so that no list puts an object in two places.
bool ReadIdSet(PACKET& packet, KV_SET& set, const KV_OBJECT_BASE& holder);
