.equ A (1 + 2) * -3 % 4 ^ ~5 | $ff & 7 << 2 >> 1 == 1 != 0 <= 3 >= 2 < 9 > 1
.org $0700
init:
.res 256
jmp init
