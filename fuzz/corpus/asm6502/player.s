.org $0800
play:
	lda (ZP),y
	sta ZP+1
	bne play
.if CMDS
	.byte 1, 2, $ff
.else
	nop
.endif
	.assert 0 "page; check"
	rts
.res 4
.equ X 1 << 3
	lda #X
