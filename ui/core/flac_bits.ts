/**
 * Bit-level output for the FLAC encoder: a growing byte buffer written most significant bit first,
 * the Rice coding of residuals (the encoder's hottest loop), and the two checksums of a frame.
 */

export class BitWriter {
  bytes: Uint8Array;
  length = 0;
  private acc = 0;
  /** Bits waiting in `acc`, always fewer than 8 between calls. */
  private count = 0;

  constructor(capacity: number) {
    this.bytes = new Uint8Array(capacity);
  }

  private ensure(extra: number): void {
    if (this.length + extra <= this.bytes.length) return;
    const grown = new Uint8Array(Math.max(this.bytes.length * 2, this.length + extra));
    grown.set(this.bytes.subarray(0, this.length));
    this.bytes = grown;
  }

  /** Writes the low `bits` bits of `value`, most significant first. */
  write(value: number, bits: number): void {
    while (bits > 16) {
      bits -= 16;
      this.write(Math.floor(value / 2 ** bits) & 0xffff, 16);
    }
    if (bits === 0) return;
    this.acc = (this.acc << bits) | (value & ((1 << bits) - 1));
    this.count += bits;
    if (this.count >= 8) {
      this.ensure(4);
      while (this.count >= 8) {
        this.count -= 8;
        this.bytes[this.length++] = (this.acc >>> this.count) & 0xff;
      }
      this.acc &= (1 << this.count) - 1;
    }
  }

  /**
   * Rice codes of folded residuals with parameter k: the quotient in unary, then the k low bits.
   * The hot loop of the encoder, so the state lives in locals while it runs.
   */
  rice(folded: Uint32Array, from: number, to: number, k: number): void {
    this.ensure(Math.ceil(((to - from) * (k + 1)) / 8) + 16);
    let { acc, count, length } = this;
    for (let i = from; i < to; i++) {
      const u = folded[i];
      let zeros = u >>> k;
      if (length + (zeros >>> 3) + 8 > this.bytes.length) {
        this.acc = acc;
        this.count = count;
        this.length = length;
        this.ensure((zeros >>> 3) + 8 + Math.ceil(((to - i) * (k + 1)) / 8));
      }
      const bytes = this.bytes;
      while (zeros >= 16) {
        acc <<= 16;
        count += 16;
        zeros -= 16;
        while (count >= 8) {
          count -= 8;
          bytes[length++] = (acc >>> count) & 0xff;
        }
        acc &= (1 << count) - 1;
      }
      acc = (acc << (zeros + 1)) | 1;
      count += zeros + 1;
      while (count >= 8) {
        count -= 8;
        bytes[length++] = (acc >>> count) & 0xff;
      }
      acc &= (1 << count) - 1;
      if (k > 0) {
        let bits = k;
        while (bits > 16) {
          bits -= 16;
          acc = (acc << 16) | ((u >>> bits) & 0xffff);
          count += 16;
          while (count >= 8) {
            count -= 8;
            bytes[length++] = (acc >>> count) & 0xff;
          }
          acc &= (1 << count) - 1;
        }
        acc = (acc << bits) | (u & ((1 << bits) - 1));
        count += bits;
        while (count >= 8) {
          count -= 8;
          bytes[length++] = (acc >>> count) & 0xff;
        }
        acc &= (1 << count) - 1;
      }
    }
    this.acc = acc;
    this.count = count;
    this.length = length;
  }

  alignToByte(): void {
    if (this.count > 0) this.write(0, 8 - this.count);
  }

  /** Bytes written since `start` (whole bytes only; align first). */
  since(start: number): Uint8Array {
    return this.bytes.subarray(start, this.length);
  }
}

const CRC8 = new Uint8Array(256);
const CRC16 = new Uint16Array(256);
for (let i = 0; i < 256; i++) {
  let c8 = i;
  let c16 = i << 8;
  for (let bit = 0; bit < 8; bit++) {
    c8 = c8 & 0x80 ? ((c8 << 1) ^ 0x07) & 0xff : (c8 << 1) & 0xff;
    c16 = c16 & 0x8000 ? ((c16 << 1) ^ 0x8005) & 0xffff : (c16 << 1) & 0xffff;
  }
  CRC8[i] = c8;
  CRC16[i] = c16;
}

export function crc8(bytes: Uint8Array): number {
  let crc = 0;
  for (let i = 0; i < bytes.length; i++) crc = CRC8[crc ^ bytes[i]];
  return crc;
}

export function crc16(bytes: Uint8Array): number {
  let crc = 0;
  for (let i = 0; i < bytes.length; i++) crc = ((crc << 8) & 0xffff) ^ CRC16[(crc >> 8) ^ bytes[i]];
  return crc;
}
