// The hex-pair codec: turns a text of hexadecimal digit pairs into bytes,
// in place.
#pragma once

// Converts the first `length` characters of `text` into ceil(length / 2)
// bytes written from index 0 on, and writes a zero after them (at index 1
// when length is 0 or less, leaving index 0 as it was).
//
// Pair k takes text[2k] as its high digit and text[2k + 1] as its low digit;
// with an odd length the last pair reads the character just past `length`.
// A running value carries over from pair to pair: a high character that is no
// digit leaves the previous value in place, a low one adds nothing. The value
// starts at 0, so when the first high character is no digit the first byte
// is the value of its low digit alone.
//
// The buffer must hold indexes 0 to max(length, ceil(length / 2), 1).
void HexPairsToBytes(char* text, int length);

// The value of one hexadecimal digit ('0'-'9', 'A'-'F', 'a'-'f'), -1 for any
// other character.
int HexDigitValue(char c);
