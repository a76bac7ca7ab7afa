// Builds RIFF/WAVE bytes chunk by chunk for the sound tests and the fuzz
// corpus, so that each fixture shows in code what it holds.
#ifndef AUDIO_WAV_BUILDER_H
#define AUDIO_WAV_BUILDER_H

#include "orq_types.h"

#include <string>
#include <vector>

typedef std::vector<u8> WavBytes;

inline void wav_Put32(WavBytes &b, u32 v)
{
    for (int i = 0; i < 4; i++)
        b.push_back((u8)(v >> (8 * i)));
}

inline void wav_Put16(WavBytes &b, u16 v)
{
    b.push_back((u8)v);
    b.push_back((u8)(v >> 8));
}

// A chunk with its id and body; size overrides the size field when not -1.
inline void wav_Chunk(WavBytes &b, const char *id, const WavBytes &body, i64 size = -1)
{
    b.insert(b.end(), id, id + 4);
    wav_Put32(b, size < 0 ? (u32)body.size() : (u32)size);
    b.insert(b.end(), body.begin(), body.end());
}

// The body of a fmt chunk; extra bytes follow the 16 standard ones.
inline WavBytes wav_Fmt(u16 tag, u16 channels, u32 rate, u16 bits, u32 extra = 0)
{
    WavBytes f;
    wav_Put16(f, tag);
    wav_Put16(f, channels);
    wav_Put32(f, rate);
    wav_Put32(f, rate * channels * bits / 8);
    wav_Put16(f, (u16)(channels * bits / 8));
    wav_Put16(f, bits);
    for (u32 i = 0; i < extra; i++)
        f.push_back(0);
    return f;
}

// "RIFF" size "WAVE" and the chunks.
inline WavBytes wav_Riff(const WavBytes &chunks)
{
    WavBytes b = {'R', 'I', 'F', 'F'};
    wav_Put32(b, (u32)(chunks.size() + 4));
    b.insert(b.end(), {'W', 'A', 'V', 'E'});
    b.insert(b.end(), chunks.begin(), chunks.end());
    return b;
}

// A plain PCM file of the given data.
inline WavBytes wav_Simple(u16 tag, u16 channels, u32 rate, u16 bits, const WavBytes &data)
{
    WavBytes chunks;
    wav_Chunk(chunks, "fmt ", wav_Fmt(tag, channels, rate, bits));
    wav_Chunk(chunks, "data", data);
    return wav_Riff(chunks);
}

#endif
