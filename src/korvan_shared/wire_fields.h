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

// A 16-bit count, then that many ids, naming the objects of a set of the holder (found or created
// through the holder's dictionary). The whole list is read before anything is done, so that a count
// larger than the message (logged) or a short list changes nothing. An id naming the holder, or an
// object that holds it, is left out (HOLDER_CHECK). In a set where objects lie (KV_JITTER::IsPlace)
// of an object of the dictionary, while a message is read, the list is noted for the message's
// settle (HELD_OBJECTS), which puts each object where the server's last word about it says; else
// the ids join the set at once. A `whole` list holds all the set holds (what it leaves out lies
// there no more); another adds to what the set holds.
bool ReadIdSet(PACKET& packet, KV_SET& set, const KV_OBJECT_BASE& holder, bool whole = false);
