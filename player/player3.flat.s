; player3.flat.s -- Morvane's C64 music player: init, then play once a frame.
;
; The packer binds the song's tables and switches; every switch below is an .equ default that a
; binding replaces, so each song gets a player with only the features it reaches.
;
; Names the rest of the program finds by label:
;   entry points    init play play.filt play.bplop play.plain play.ndlp play.reload
;   voice routines  seqnext fetch chan chan_tick chan_tick.plain (note in A) chan_tick.tie
;                   loadregs apply_cmd vflush (under BUF_VOICE) buf_flush (under BUF_WRITES)
;   operands        play.tempo play.swlo play.swlen play.fpos play.fleft play.fcut play.fctl
;                   play.fmode play.fvol play.fxj
;   effects         fxtbl fx_none fx_1 .. fx_7 fx_late (not assembled here: fx_8 fx_9)
;   commands        cmd_page c_tempo c_vol c_filter c_mark c_swing c_adsr c_cutoff c_vib c_ad
;                   c_sr c_fx c_fxp c_rpp c_rpf c_fxreset c_frout c_vibset cmd_end
;   state           state_begin state_end speed_counter swing_idx tmp init_flag filt_lo
;                   flt_rout flt_last ms_i ms_live ms_save regbuf vbit
;                   v_seqlo v_seqhi v_pattptr v_trans v_ollo v_olhi v_olpos v_dur v_newdur
;                   v_newcmd v_newcmd2 v_newnote v_newflags v_newglide v_newacc v_instr v_snd
;                   v_note v_gate v_wave v_waveptr v_wavetime v_pulseptr v_plleft v_fx v_param
;                   v_gt v_gdef v_freqlo v_freqhi v_pulselo v_pulsehi v_vibtime v_vibdelay
;                   v_mark v_vdepth v_vstlo v_vsthi v_newgate v_gatepend
;   layout          code_end freq_lo freq_hi (under FREQ_GEN)
;
; Conventions: X is the voice's register offset 0, 7 or 14; each per-voice variable has three
; copies 7 bytes apart. ZP and ZP+1 are the sequence pointer and the effects' 16-bit scratch.
; Pointer reads use (ZP),y; stores and jumps through a pointer rewrite an instruction operand
; (marked "self-modified" where they happen).
;
; Tick lengths: a tempo or swing byte is the tick's frames minus one, 1 to $fe (ticks of 2 to
; 255 frames). The reload frame is found by an unsigned test (counter was 0), so any byte works
; for counting; $ff is kept for the extra-call mark of MULSPEED and is refused by the packer.

; ---- addresses -------------------------------------------------------------------------------
.equ PLAYER_ADDR $0800
.equ BLOB_ADDR $1000
.equ ZP $fc
.equ STATE_ADDR (PLAYER_ADDR & $ff00) - $0100
.equ FREQ_ADDR (PLAYER_ADDR & $ff00) - $0200
.equ SIDCHIP $d400

; ---- switches (0 off) ------------------------------------------------------------------------
.equ HR 0
.equ NOHR 0
.equ LEGATO_INS 0
.equ CMDS 0
.equ GLIDE 0
.equ TIE 0
.equ ACCENT 0
.equ KEYON 0
.equ TRANSPOSE 0
.equ INSTR_ESC 0
.equ CMD_ESC 0
.equ INS_ROUTE 0
.equ FILTER 0
.equ FX_CVIB 0
.equ FX_VIB 0
.equ FX_PORTA 0
.equ ARP_TAB 0
.equ NDL 0
.equ ADSR_SF2 0
.equ GATE_FIRST 0
.equ CMD2 0
.equ GLIDE_FUSED 0
.equ GLIDE_FUSED2 0
.equ FILT_PAGES 0
.equ FREQ_GEN 0
.equ GLIDE_DEFAULT 0
.equ FILTER_ANY 0
.equ FILT_ROW_ROUTING 0
.equ PULSE_SKIP_TICK 0
.equ PULSE_SKIP_SEQ 0
.equ FX_ON_FETCH 0
.equ GATE_TICK 0
.equ HR_PULSE_HOLD 0
.equ PULSE_ON_FETCH 0
.equ NOHR_PULSE_HOLD 0
.equ ARP_WALK 0
.equ VIB_SF2 0
.equ VIB_CENTRE 0
.equ ARP_SF2 0
.equ ARP_STICKY 0
.equ FX_LATE 0
.equ FILT_LO 0
.equ FILT_LAST 0
.equ CALCSPEED 0
.equ FW_KEEP 0
.equ BUF_WRITES 0
.equ BUF_UP 0
.equ BUF_VOICE 0
.equ MULSPEED 0
.equ MS_SCHED 0
.equ MS_VIB 0
.equ MS_FILT 0
.equ MS_CLASS 0
.equ MS_LANES 0
.equ HR_PARK 0
.equ GOFF_LATE 0
.equ WAVE_ACC 0
.equ WAVE_ACC_ROW 0
.equ VIB_OFFSET 0
.equ RT_SKIP 1
.equ START_ROWS 0
.equ START_PHASE 0
.equ PAD_TRIM 0
.equ CMD_PAD 0
.equ CMD_TEMPO 0
.equ CMD_VOL 0
.equ CMD_FILTER 0
.equ CMD_MARK 0
.equ CMD_SWING 0
.equ CMD_ADSR 0
.equ CMD_CUTOFF 0
.equ CMD_VIB 0
.equ CMD_AD 0
.equ CMD_SR 0
.equ CMD_FX 0
.equ CMD_FXP 0
.equ CMD_RPP 0
.equ CMD_RPF 0
.equ CMD_FROUTE 0
.equ CMD_VSKIP 0
.equ CMD_VIBSET 0
.equ CMD_BEND 0
.equ CMD_BENDP 0
.equ CMD_BENDL 0
.equ CMD_ARP 0
.equ CMD_ARPM 0
.equ CMD_ARPCLR 0
.equ CMD_ARPCLRM 0
.equ CUT_START 0
; the developer-only forms (not assembled by this player; refused below)
.equ TIE_GT 0
.equ HR_KEEP_FX 0
.equ FX_ON_HOLD 0
.equ FETCH_LOADREGS 0
.equ FETCH_LADDER 0
.equ FETCH_TEST 0
.equ FLAG_FOLD 0
.equ SEQ_LATE 0
.equ SEQ_SPREAD 0
.equ SEQ_SPREAD2 0
.equ CMD_LOW 0
.equ FILT_INT 0
; derived switches
.equ SWING (CMD_SWING != 0) | (CMD_TEMPO != 0)
.equ CMD_FXRESET (CMD_BEND != 0) | (CMD_BENDP != 0) | ((CMD_BENDL != 0) & (GLIDE != 0))
.equ HAS_VIBFX (FX_VIB != 0) | (CMD_VIBSET != 0)
.equ BUF_BLOCKS (BUF_WRITES != 0) & (BUF_VOICE != 0)

; ---- combinations the player refuses ---------------------------------------------------------
.assert (FX_ON_HOLD == 0) | (FX_ON_FETCH == 0) "FX_ON_HOLD is form (b) of FX_ON_FETCH: one or the other"
.assert (FX_ON_HOLD == 0) | (PULSE_SKIP_TICK != 0) "FX_ON_HOLD needs PULSE_SKIP_TICK: the pulse entry's tick test is what keeps the pulse and a second fetch off the fetch frame"
.assert (GATE_FIRST == 0) | (ADSR_SF2 == 0) "GATE_FIRST and ADSR_SF2 are two write orders: one or the other"
.assert (BUF_VOICE == 0) | (BUF_WRITES != 0) "BUF_VOICE is a form of BUF_WRITES: the voice's block is copied out of its buffer"
.assert ((MS_SCHED | MS_VIB | MS_FILT) == 0) | (MULSPEED != 0) "MS_SCHED, MS_VIB and MS_FILT are MULSPEED's: they steer its passes"
.assert (MULSPEED == 0) | (GLIDE_FUSED == 0) "a fused glide is rows of the Vibrato curve, which a pass steps: pack3 refuses the pair"
.assert (MS_CLASS == 0) | ((MULSPEED != 0) & (MS_SCHED == 0)) "MS_CLASS steers MULSPEED's passes by class, in place of MS_SCHED's voices"
.assert (MS_LANES == 0) | (MS_CLASS != 0) "MS_LANES gates each walker in MS_CLASS's classes"
.assert (PULSE_SKIP_SEQ == 0) | (RT_SKIP != 0) "PULSE_SKIP_SEQ is written for RT_SKIP 1 only"
.assert (NDL == 0) | (SEQ_SPREAD == 0) "NDL and SEQ_SPREAD both re-point play's plain-frame branch: one or the other"
.assert (FILT_INT == 0) | (FILT_LO == 0) "FILT_INT drops filt_lo, which FILT_LO publishes"
.assert (FILT_INT == 0) | (FILT_PAGES == 0) "FILT_INT removes play.r2, which FILT_PAGES re-pages"
.assert (FETCH_LADDER == 0) | (CMD_ESC == 0) "FETCH_LADDER is written without CMD_ESC's $bf escape"
.assert (SEQ_SPREAD == 0) | (SEQ_LATE != 0) "SEQ_SPREAD defers a step off the LAST tick; without SEQ_LATE the step is the event's own and its fetch is due at once"
.assert (CMD_LOW == 0) | ((CMD_BEND | CMD_BENDP | CMD_BENDL) == 0) "CMD_LOW keeps every handler in cmd_page's page; c_bend sits below the effect block"
.assert ((CMD_ARP | CMD_ARPM | ARP_STICKY) == 0) | (ARP_TAB != 0) "the ARP command steers the arpeggio's walker, which ARP_TAB assembles"
.assert ((CMD_ARPCLR | CMD_ARPCLRM) == 0) | (ARP_STICKY != 0) "an empty ARP clears ARP_STICKY's selection; without it the packer lowers it as an ARP"
.assert (GLIDE_FUSED2 == 0) | (FX_VIB == 0) "GLIDE_FUSED2's second-page fx 7 and the Vibrato's recompute fx 7 cannot share a song (pack3 refuses the pair)"

; the developer-only forms are not part of this player
.assert (TIE_GT | HR_KEEP_FX | FX_ON_HOLD | FETCH_LOADREGS | FETCH_LADDER | FETCH_TEST | FLAG_FOLD | SEQ_LATE | SEQ_SPREAD | SEQ_SPREAD2 | CMD_LOW | FILT_INT) == 0 "this player has no developer-only forms (TIE_GT, HR_KEEP_FX, FX_ON_HOLD, FETCH_*, FLAG_FOLD, SEQ_*, CMD_LOW, FILT_INT)"
; switches this player does not assemble yet
.assert (NDL | GLIDE_FUSED | GLIDE_FUSED2 | FILT_PAGES | FILT_ROW_ROUTING | INS_ROUTE) == 0 "not assembled yet: NDL, GLIDE_FUSED, GLIDE_FUSED2, FILT_PAGES, FILT_ROW_ROUTING, INS_ROUTE"
.assert (PULSE_SKIP_TICK | PULSE_SKIP_SEQ | FX_ON_FETCH | HR_PULSE_HOLD | PULSE_ON_FETCH | NOHR_PULSE_HOLD | ARP_WALK) == 0 "not assembled yet: PULSE_SKIP_TICK, PULSE_SKIP_SEQ, FX_ON_FETCH, HR_PULSE_HOLD, PULSE_ON_FETCH, NOHR_PULSE_HOLD, ARP_WALK"
.assert (VIB_SF2 | VIB_CENTRE | ARP_TAB | ARP_SF2 | ARP_STICKY | FX_LATE | FILT_LO | CALCSPEED | FW_KEEP) == 0 "not assembled yet: VIB_SF2, VIB_CENTRE, ARP_TAB, ARP_SF2, ARP_STICKY, FX_LATE, FILT_LO, CALCSPEED, FW_KEEP"
.assert (MS_SCHED | MS_VIB | MS_FILT | MS_CLASS | MS_LANES | HR_PARK | GOFF_LATE | WAVE_ACC_ROW | VIB_OFFSET) == 0 "not assembled yet: MS_SCHED, MS_VIB, MS_FILT, MS_CLASS, MS_LANES, HR_PARK, GOFF_LATE, WAVE_ACC_ROW, VIB_OFFSET"
.assert (CMD_VSKIP | CMD_BEND | CMD_BENDP | CMD_BENDL | CMD_ARP | CMD_ARPM | CMD_ARPCLR | CMD_ARPCLRM | CUT_START) == 0 "not assembled yet: CMD_VSKIP, CMD_BEND, CMD_BENDP, CMD_BENDL, CMD_ARP*, CUT_START"

; ---- state: groups of up to 7 variables, each followed by the other two voices' copies -------
.org STATE_ADDR
state_begin:
v_seqlo:
.res 1
v_seqhi:
.res 1
v_pattptr:
.res 1
v_trans:
.res 1
v_ollo:
.res 1
v_olhi:
.res 1
v_olpos:
.res 1
.res 14
v_dur:
.res 1
v_newdur:
.res 1
v_newcmd:
.res 1
v_newcmd2:
.res 1
v_newnote:
.res 1
v_newflags:
.res 1
v_newglide:
.res 1
.res 14
v_newacc:
.res 1
v_instr:
.res 1
v_snd:
.res 1
v_note:
.res 1
v_gate:
.res 1
v_wave:
.res 1
v_waveptr:
.res 1
.res 14
v_wavetime:
.res 1
v_pulseptr:
.res 1
v_plleft:
.res 1
v_fx:
.res 1
v_param:
.res 1
v_gt:
.res 1
v_gdef:
.res 1
.res 14
v_freqlo:
.res 1
v_freqhi:
.res 1
v_pulselo:
.res 1
v_pulsehi:
.res 1
v_vibtime:
.res 1
v_vibdelay:
.res 1
v_mark:
.res 1
.res 14
v_vdepth:
.res 1
v_vstlo:
.res 1
v_vsthi:
.res 1
v_newgate:
.res 1
v_gatepend:
.res 1
.res 16
speed_counter:
.res 1
swing_idx:
.res 1
tmp:
.res 1
init_flag:
.res 1
filt_lo:
.res 1
flt_rout:
.res 1
flt_last:
.res 1
ms_i:
.res 1
ms_live:
.res 1
ms_save:
.res 1
row_i:
.res 1
.if BUF_WRITES
regbuf:
.res 25
.endif
state_end:
.assert state_end - state_begin < 256 "the state section outgrows its page"

; ---- register targets ------------------------------------------------------------------------
.if BUF_WRITES
.equ SID regbuf
.if BUF_VOICE
.equ SIDG SIDCHIP
.else
.equ SIDG regbuf
.endif
.else
.equ SID SIDCHIP
.equ SIDG SIDCHIP
.endif

.if FREQ_GEN
.org FREQ_ADDR
freq_lo:
.res 128
freq_hi:
.res 128
.endif

; ---- init ------------------------------------------------------------------------------------
.org PLAYER_ADDR
init:
  lda #0
  ldx #0
_init_zero:
  sta state_begin,x
  inx
  cpx #state_end - state_begin
  bne _init_zero
.if FREQ_GEN
  jsr freq_build
.endif
  lda #0
  sta play.fpos+1
  sta play.fleft+1
  sta play.fcut+1
  sta SIDG+$15
  lda #SONG_FILTER
  sta play.fctl+1
.if CMD_FILTER | CMD_FROUTE
  and #$0f
  sta flt_rout
.endif
  lda #SONG_TYPE
  sta play.fmode+1
  lda #SONG_VOL
  sta play.fvol+1
  lda #1
  sta speed_counter
  sta init_flag
.if SWING
  lda #(swing_tabs + SWING0) & $ff
  sta play.swlo+1
  lda #(swing_tabs + SWING0) >> 8
  sta play.swlo+2
  lda #SWING0_LEN
  sta play.swlen+1
.else
  lda swing_tabs + SWING0
  sta play.tempo+1
.endif
.if MULSPEED
  lda #0
  sta ms_i
.endif
.if START_ROWS
  ldy #0
_init_rows:
  lda start_rows,y
  bmi _init_rows_done
  tax
  lda start_rows+1,y
  sty row_i
  tay
  jsr apply_cmd
  ldy row_i
  iny
  iny
  bne _init_rows
_init_rows_done:
.endif
.if START_PHASE
  lda #START_PHASE
  sta swing_idx
.endif
  ldx #0
  lda #ol0 & $ff
  ldy #ol0 >> 8
  jsr init_voice
  ldx #7
  lda #ol1 & $ff
  ldy #ol1 >> 8
  jsr init_voice
  ldx #14
  lda #ol2 & $ff
  ldy #ol2 >> 8
  jsr init_voice
  lda #0
  sta init_flag
  rts

; One voice's start: order list at (A low, Y high), gate on, gate timers, first event read.
init_voice:
  sta v_ollo,x
  tya
  sta v_olhi,x
  lda #$ff
  sta v_gate,x
  lda g_vtab,x
  sta v_gt,x
  sta v_gdef,x
  jsr seqnext
  jmp fetch

; ---- play: one frame ----------------------------------------------------------------------
play:
.if BUF_WRITES & (BUF_VOICE == 0)
  jsr buf_flush
.endif
.if MULSPEED
  dec ms_i
  bmi _play_full
  jmp ms_pass
_play_full:
  lda #MS_CALLS - 1
  sta ms_i
  lda #MS_VOICES
  sta ms_live
.endif
.if FILT_LAST == 0
  jsr play.filt
.endif
  lda speed_counter
  beq play.reload
  dec speed_counter
play.bplop:
  bne play.plain
  ; a tick frame
  ldx #0
  jsr chan_tick
.if BUF_BLOCKS
  jsr vflush
.endif
  ldx #7
  jsr chan_tick
.if BUF_BLOCKS
  jsr vflush
.endif
  ldx #14
  jsr chan_tick
.if BUF_BLOCKS
  jsr vflush
.endif
.if FILT_LAST
  jsr play.filt
.endif
  rts
play.ndlp:
  jmp play.plain

; The frame after a tick: the counter was 0 (an unsigned test, so reloads of $80 and up count).
play.reload:
.if SWING
  ldy swing_idx
play.swlo:
  lda swing_tabs,y          ; self-modified: the swing program's address
  sta speed_counter
  iny
play.swlen:
  cpy #1                    ; self-modified: the program's length
  bcc _reload_keep
  ldy #0
_reload_keep:
  sty swing_idx
.else
play.tempo:
  lda #5                    ; self-modified: the one tempo
  sta speed_counter
.endif
.if GATE_TICK
  ldx #0
  jsr gate_move
  ldx #7
  jsr gate_move
  ldx #14
  jsr gate_move
.endif
play.plain:
  ldx #0
  jsr chan
.if BUF_BLOCKS
  jsr vflush
.endif
  ldx #7
  jsr chan
.if BUF_BLOCKS
  jsr vflush
.endif
  ldx #14
  jsr chan
.if BUF_BLOCKS
  jsr vflush
.endif
.if FILT_LAST
  jsr play.filt
.endif
  rts

.if GATE_TICK
; A gate change held from the tick reaches the gate mask on the frame after it.
gate_move:
  lda v_gatepend,x
  beq _gm_done
  sta v_gate,x
  lda #0
  sta v_gatepend,x
_gm_done:
  rts
.endif

; ---- the filter block: its state is the operands below ---------------------------------------
play.filt:
play.fpos:
  ldy #0                    ; self-modified: program position, 0 stopped
  beq _filt_write
play.fleft:
  lda #0                    ; self-modified: frames left in a ramp
  bne _filt_ramp
_filt_row:
  lda ftab-1,y
  bmi _filt_mode
  beq _filt_setcut
  sta play.fleft+1
_filt_ramp:
  lda filt_lo
  clc
  adc ftab,y
  sta filt_lo
  lda play.fcut+1
  adc ftab+1,y
  sta play.fcut+1
  dec play.fleft+1
  bne _filt_write
  iny
  iny
  iny
  jmp _filt_next
_filt_mode:
  asl
  sta play.fmode+1
  lda ftab,y
  sta play.fctl+1
.if CMD_FROUTE
  sta flt_last
.endif
.if CMD_FILTER | CMD_FROUTE
  ora flt_rout
  sta play.fctl+1
.endif
  iny
  iny
  jmp _filt_row
_filt_setcut:
  lda ftab,y
  sta play.fcut+1
  lda #0
  sta filt_lo
  iny
  iny
_filt_next:
  lda ftab-1,y
  cmp #$7f
  bne _filt_notjump
  lda ftab,y
  tay
  jmp _filt_store
_filt_notjump:
  cmp #$ff
  bne _filt_store
  ldy #0
_filt_store:
  sty play.fpos+1
_filt_write:
play.fcut:
  lda #0                    ; self-modified: cutoff, high 8 bits
  sta SIDG+$16
play.fctl:
  lda #0                    ; self-modified: resonance and routing
  sta SIDG+$17
play.fmode:
  lda #0                    ; self-modified: mode bits
play.fvol:
  ora #0                    ; self-modified: volume
  sta SIDG+$18
  rts

; ---- order list and sequences -------------------------------------------------------------
; Reads the voice's order list up to its next sequence and starts that sequence.
seqnext:
  lda v_ollo,x
  sta ZP
  lda v_olhi,x
  sta ZP+1
  ldy v_olpos,x
_sn_read:
  lda (ZP),y
  cmp #$fe
  bcc _sn_seq
.if TRANSPOSE
  bne _sn_jump
  iny
  lda (ZP),y
  sta v_trans,x
  iny
  jmp _sn_read
.endif
_sn_jump:
  iny
  lda (ZP),y
  tay
  jmp _sn_read
_sn_seq:
  iny
  sty tmp
  tay
  lda seq_lo,y
  sta v_seqlo,x
  lda seq_hi,y
  sta v_seqhi,x
  lda tmp
  sta v_olpos,x
  lda #0
  sta v_pattptr,x
  rts

; Decodes the event at the voice's sequence position into the v_new variables.
fetch:
  lda v_seqlo,x
  sta ZP
  lda v_seqhi,x
  sta ZP+1
  lda #0
  sta v_newflags,x
  ldy v_pattptr,x
_f_read:
  lda (ZP),y
  bpl _f_term
.if CMDS
  cmp #$c0
  bcc _f_notcmd
  and #$3f
  adc #0                    ; carry is set: row = (byte & $3f) + 1
  jsr f_setcmd
  iny
  jmp _f_read
_f_notcmd:
.if CMD_ESC
  cmp #$bf
  bne _f_notesc
  iny
  lda (ZP),y
  jsr f_setcmd
  iny
  jmp _f_read
_f_notesc:
.endif
.endif
  cmp #$a0
  bcc _f_dur
  cmp #$b0
  bcs _f_prefix
  and #$0f
  sta v_instr,x
  iny
  jmp _f_read
_f_dur:
  sta tmp
  and #$0f
  sta v_newdur,x
.if TIE
  lda tmp
  and #$10
  beq _f_dur_done
  lda #$80
  sta v_newflags,x
_f_dur_done:
.endif
  iny
  jmp _f_read
_f_prefix:
.if INSTR_ESC
  cmp #$b0
  bne _f_p1
  iny
  lda (ZP),y
  sta v_instr,x
  iny
  jmp _f_read
_f_p1:
.endif
.if GLIDE
.if GLIDE_DEFAULT
  cmp #$b1
  bne _f_p2
  lda #0
  sta v_newglide,x
  lda #$10
  sta v_newflags,x
  iny
  jmp _f_read
_f_p2:
.endif
  cmp #$b2
  bne _f_p3
  iny
  lda (ZP),y
  sta v_newglide,x
  lda #$10
  sta v_newflags,x
  iny
  jmp _f_read
_f_p3:
.endif
.if ACCENT
  cmp #$b3
  bne _f_p4
  iny
  lda (ZP),y
  and #$f0
  ora #$01                  ; bit 0 marks an accent, so a sustain of 0 still counts
  sta v_newacc,x
  iny
  jmp _f_read
_f_p4:
.endif
.if KEYON
  cmp #$b4
  bne _f_p5
  lda #$ff
.if GATE_TICK
  sta v_newgate,x
.else
  sta v_gate,x
.endif
_f_p5:
.endif
  iny                       ; a prefix this player does not know: skipped
  jmp _f_read

_f_term:
  cmp #$7e
  bcs _f_nonote
.if TRANSPOSE
  clc
  adc v_trans,x
.endif
  sta v_newnote,x
  lda v_newflags,x
  bne _f_done               ; tied or glided: no gate-off, no hard restart
.if LEGATO_INS
  lda v_instr,x
  cmp #FIRSTLEGATO
  bcs _f_done
.endif
.if HR
  lda init_flag
  bne _f_gateoff            ; init writes no voice register
.if NOHR
  lda v_instr,x
  cmp #FIRSTNOHR
  bcs _f_gateoff
.endif
.if GATE_FIRST
  lda #HR_AD
  sta SID+5,x
  lda #HR_SR
  sta SID+6,x
.else
  lda #HR_SR
  sta SID+6,x
  lda #HR_AD
  sta SID+5,x
.endif
  lda #0
  sta v_fx,x
.endif
_f_gateoff:
  lda #$fe
  sta v_gate,x
  jmp _f_done
_f_nonote:
  bne _f_keyoff
  sta v_newnote,x           ; $7e: no new note
  jmp _f_done
_f_keyoff:
  lda #0
  sta v_newnote,x
  lda #$fe
.if GATE_TICK
  sta v_newgate,x
.else
  sta v_gate,x
.endif
_f_done:
  iny
  lda (ZP),y
  bne _f_pos
  tay                       ; the sequence is done: position 0
_f_pos:
  tya
  sta v_pattptr,x
  rts

.if CMDS
; Stores a command row (A) in the event's first free command slot.
f_setcmd:
.if CMD2
  pha
  lda v_newcmd,x
  beq _fs_first
  pla
  sta v_newcmd2,x
  rts
_fs_first:
  pla
.endif
  sta v_newcmd,x
  rts

; Runs the event's command rows in prefix order and clears them.
do_cmds:
  ldy v_newcmd,x
  beq _dc_second
  lda #0
  sta v_newcmd,x
  jsr apply_cmd
_dc_second:
.if CMD2
  ldy v_newcmd2,x
  beq _dc_done
  lda #0
  sta v_newcmd2,x
  jsr apply_cmd
_dc_done:
.endif
  rts

; Runs command row Y for voice X.
apply_cmd:
  lda cmd_lo,y
  sta _ac_jump+1
  lda cmd_hi,y
  sta _ac_jump+2
_ac_jump:
  jmp cmd_end               ; self-modified: the row's routine
.endif

; ---- the voice on a tick frame ------------------------------------------------------------
chan_tick:
  dec v_dur,x
  bmi _ct_next
  jmp chan
_ct_next:
  lda v_pattptr,x
  bne _ct_seq
  jsr seqnext
_ct_seq:
  lda v_newdur,x
  sta v_dur,x
  lda v_newnote,x
  beq _ct_nonote
  cmp #$7e
  bne _ct_note
_ct_nonote:
.if GATE_TICK
  lda v_newgate,x
  sta v_gatepend,x
  lda #0
  sta v_newgate,x
.endif
.if CMDS
  jsr do_cmds
.endif
  jmp chan
_ct_note:
.if TIE | GLIDE
  ldy v_newflags,x
  beq chan_tick.plain
  sta v_note,x
.if TIE
  cpy #$80
  bne _ct_glide
chan_tick.tie:
  tay
  lda freq_lo,y
  sta v_freqlo,x
  lda freq_hi,y
  sta v_freqhi,x
  lda #0
  sta v_vibtime,x
.if FX_VIB
  lda v_fx,x
  cmp #4
  bne _ct_tie_done
  lda #7
  sta v_fx,x
_ct_tie_done:
.endif
  jmp _ct_nonote
_ct_glide:
.endif
.if GLIDE
  lda #3
  sta v_fx,x
  lda v_newglide,x
.if GLIDE_DEFAULT
  bne _ct_glide_speed
  ldy v_instr,x
  lda ins_glide,y
_ct_glide_speed:
.endif
  sta v_param,x
.if FX_VIB
  ldy v_snd,x
  lda ins_vdelay,y
  sta v_vibdelay,x
.endif
  jmp _ct_nonote
.endif
.endif

; A note starts anew; A holds the note.
chan_tick.plain:
  sta v_note,x
.if MULSPEED
  lda vbit,x
  eor #$ff
  and ms_live
  sta ms_live
.endif
  ldy v_instr,x
  tya
  sta v_snd,x
  lda ins_gt,y
  bne _ns_gt
  lda v_gdef,x
_ns_gt:
  sta v_gt,x
  lda ins_fx,y
  sta v_fx,x
  lda ins_vparam,y
  sta v_param,x
  lda ins_vdelay,y
  sta v_vibdelay,x
.if HAS_VIBFX
  lda ins_vdepth,y
  sta v_vdepth,x
.endif
  lda ins_fw,y
  sta v_wave,x
  lda #$ff
  sta v_gate,x
.if GATE_FIRST
  lda v_wave,x
  sta SID+4,x
.endif
  lda ins_pulse,y
  beq _ns_nopulse
  sta v_pulseptr,x
  lda #0
  sta v_plleft,x
_ns_nopulse:
.if FILTER
.if FILTER_ANY == 0
  cpx #OWNER
  bne _ns_nofilt
.endif
  lda ins_filt,y
  beq _ns_nofilt
  sta play.fpos+1
  lda #0
  sta play.fleft+1
_ns_nofilt:
.endif
  lda ins_wave,y
  sta v_waveptr,x
  lda #0
  sta v_wavetime,x
.if ADSR_SF2
.if NOHR
  cpy #FIRSTNOHR
  bcs _ns_default
.endif
  jsr ns_sr
  lda ins_ad,y
  sta SID+5,x
.if CMDS
  jsr do_cmds
.endif
  lda v_wave,x
  and v_gate,x
  sta SID+4,x
  rts
_ns_default:
.endif
.if GATE_FIRST == 0
  lda ins_ad,y
  and #$f0
  sta SID+5,x
  lda v_wave,x
  sta SID+4,x
.endif
  lda ins_ad,y
  sta SID+5,x
  jsr ns_sr
.if CMDS
  jsr do_cmds
.endif
  rts

; Writes the note's sustain/release (the accent's sustain nibble when one is set); Y instrument.
ns_sr:
  lda ins_sr,y
.if ACCENT
  sta tmp
  lda v_newacc,x
  beq _sr_plain
  and #$f0
  sta v_newacc,x
  lda tmp
  and #$0f
  ora v_newacc,x
  sta tmp
  lda #0
  sta v_newacc,x
_sr_plain:
  lda tmp
.endif
  sta SID+6,x
  rts

; ---- the voice on a plain frame: walkers, effect, early fetch, registers --------------------
chan:
  lda v_waveptr,x
  beq _ch_effect
  tay
  lda wtab_l-1,y
  cmp #$10
  bcs _ch_wave
  cmp v_wavetime,x
  beq _ch_apply
  inc v_wavetime,x
  jmp _ch_effect
_ch_wave:
  sbc #$10                  ; carry is set
  sta v_wave,x
_ch_apply:
  lda wtab_l,y
  cmp #$ff
  bne _ch_step
  lda wtab_r,y              ; the next row is a jump: its target (0 stops)
  jmp _ch_setpos
_ch_step:
  tya
  clc
  adc #1
_ch_setpos:
  sta v_waveptr,x
  lda #0
  sta v_wavetime,x
  lda wtab_r-1,y
  beq _ch_effect
  bpl _ch_pitch
  and #$7f
  clc
  adc v_note,x
  and #$7f
.if WAVE_ACC
  sta v_note,x
.endif
_ch_pitch:
  tay
  lda freq_lo,y
  sta v_freqlo,x
  lda freq_hi,y
  sta v_freqhi,x
  lda #0
  sta v_vibtime,x
.if FX_VIB
  lda v_fx,x
  cmp #4
  bne _ch_fetchchk
  lda #7
  sta v_fx,x
.endif
  jmp _ch_fetchchk          ; a pitch set this frame: no effect
_ch_effect:
.if RT_SKIP
  lda speed_counter
  beq _ch_pulse
.endif
  jsr _ch_fetchtest
  bne _ch_runfx
  jsr fetch
  jmp loadregs
_ch_runfx:
.if MULSPEED
  lda speed_counter
  cmp #$ff
  bne _ch_fxany
  lda v_fx,x
  cmp #5
  bne _ch_pulse
_ch_fxany:
.endif
  ldy v_fx,x
  lda fxtbl,y
  sta play.fxj+1
  ldy v_param,x
play.fxj:
  jmp fx_none               ; self-modified: the effect routine's low byte
_ch_fetchchk:
.if RT_SKIP
  lda speed_counter
  beq _ch_pulse
.endif
  jsr _ch_fetchtest
  bne _ch_pulse
  jsr fetch
  jmp loadregs

; Z set when this frame is the voice's fetch frame: counter at the gate timer, last tick.
_ch_fetchtest:
  lda speed_counter
  cmp v_gt,x
  bne _ft_done
  lda v_dur,x
_ft_done:
  rts

; The pulse program, then the registers.
_ch_pulse:
fx_done:
  lda v_pulseptr,x
  beq loadregs
  tay
  lda v_plleft,x
  bne _pl_ramp
  lda ptab-1,y
  bmi _pl_set
  sta v_plleft,x
_pl_ramp:
  lda v_pulselo,x
  clc
  adc ptab,y
  sta v_pulselo,x
  lda v_pulsehi,x
  adc ptab+1,y
  and #$0f
  sta v_pulsehi,x
  dec v_plleft,x
  bne _pl_write
  iny
  iny
  iny
  jmp _pl_next
_pl_set:
  and #$0f
  sta v_pulsehi,x
  lda ptab,y
  sta v_pulselo,x
  iny
  iny
_pl_next:
  lda ptab-1,y
  cmp #$7f
  bne _pl_notjump
  lda ptab,y
  jmp _pl_store
_pl_notjump:
  cmp #$ff
  bne _pl_keep
  lda #0
  jmp _pl_store
_pl_keep:
  tya
_pl_store:
  sta v_pulseptr,x
_pl_write:
  lda v_pulselo,x
  sta SID+2,x
  lda v_pulsehi,x
  sta SID+3,x

; Frequency, then control (control first under GATE_FIRST).
loadregs:
.if GATE_FIRST
  lda v_wave,x
  and v_gate,x
  sta SID+4,x
.endif
  lda v_freqlo,x
  sta SID+0,x
  lda v_freqhi,x
  sta SID+1,x
.if GATE_FIRST == 0
  lda v_wave,x
  and v_gate,x
  sta SID+4,x
.endif
  rts

; ---- multispeed: an extra call steps the voices' lanes only --------------------------------
.if MULSPEED
ms_pass:
  lda speed_counter
  sta ms_save
  lda #$ff                  ; marks an extra call: no tick, no fetch, no effect but curves
  sta speed_counter
  ldx #0
  jsr ms_voice
  ldx #7
  jsr ms_voice
  ldx #14
  jsr ms_voice
  lda ms_save
  sta speed_counter
  rts
ms_voice:
  lda vbit,x
  and ms_live
  beq _msv_done
  jsr chan
.if BUF_BLOCKS
  jsr vflush
.endif
_msv_done:
  rts
.endif

; ---- buffered writes --------------------------------------------------------------------------
.if BUF_WRITES
.if BUF_VOICE == 0
buf_flush:
.if BUF_UP
  ldx #0
_bf_loop:
  lda regbuf,x
  sta SIDCHIP,x
  inx
  cpx #25
  bne _bf_loop
.else
  ldx #24
_bf_loop:
  lda regbuf,x
  sta SIDCHIP,x
  dex
  bpl _bf_loop
.endif
  rts
.else
; Copies voice X's seven registers to the chip in one block.
vflush:
.if BUF_UP
  lda regbuf+4,x
  sta SIDCHIP+4,x
  lda regbuf+0,x
  sta SIDCHIP+0,x
  lda regbuf+1,x
  sta SIDCHIP+1,x
  lda regbuf+2,x
  sta SIDCHIP+2,x
  lda regbuf+3,x
  sta SIDCHIP+3,x
  lda regbuf+5,x
  sta SIDCHIP+5,x
  lda regbuf+6,x
  sta SIDCHIP+6,x
.else
  lda regbuf+5,x
  sta SIDCHIP+5,x
  lda regbuf+6,x
  sta SIDCHIP+6,x
  lda regbuf+2,x
  sta SIDCHIP+2,x
  lda regbuf+3,x
  sta SIDCHIP+3,x
  lda regbuf+0,x
  sta SIDCHIP+0,x
  lda regbuf+1,x
  sta SIDCHIP+1,x
  lda regbuf+4,x
  sta SIDCHIP+4,x
.endif
  rts
.endif
.endif

; ---- the generated frequency table ---------------------------------------------------------
.if FREQ_GEN
freq_build:
  ldx #11
_fb_seed:
  lda freq_seed_lo,x
  sta freq_lo+84,x
  lda freq_seed_hi,x
  sta freq_hi+84,x
  dex
  bpl _fb_seed
  ldx #83
  ldy #18
_fb_down:
  lda freq_hi+12,x
  lsr
  sta freq_hi,x
  lda freq_lo+12,x
  ror
  sta freq_lo,x
  txa
  cmp freq_fix,y
  bne _fb_next
  inc freq_lo,x
  dey
_fb_next:
  dex
  bne _fb_down
  lda #$17
  sta freq_lo
  lda #$01
  sta freq_hi
  ldx #31
  lda #$ff
_fb_top:
  sta freq_lo+96,x
  sta freq_hi+96,x
  dex
  bpl _fb_top
  rts
freq_seed_lo:
.byte $71, $42, $89, $4f, $9b, $74, $e2, $f0, $a6, $0e, $33, $20
freq_seed_hi:
.byte $83, $8b, $93, $9c, $a5, $af, $b9, $c4, $d0, $dd, $ea, $f8
freq_fix:
.byte $ff, 1, 3, 18, 20, 23, 24, 29, 31, 34, 38, 40, 56, 64, 66, 69, 74, 75, 82
.endif

; ---- code tables ---------------------------------------------------------------------------
vbit:
.byte 1, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 4
g_vtab:
.byte G_V0, 0, 0, 0, 0, 0, 0, G_V1, 0, 0, 0, 0, 0, 0, G_V2

; ---- effects: every routine lies in fx_none's page; Y holds the parameter ------------------
_fx_pad:
.if PAD_TRIM == 0
.res (256 - (_fx_pad & 255)) & 255
.endif
fx_none:
  jmp fx_done

.if HAS_VIBFX
; 1: the vibrato's delay counts down, then the vibrato runs.
fx_1:
  lda v_vibdelay,x
  and #$7f
  beq fx_7
  dec v_vibdelay,x
  jmp fx_done
; 7: the step is computed for the current note, then the vibrato runs on from its phase.
fx_7:
  jsr vib_step
  lda #4
  sta v_fx,x
; 4: the phase moves by 2 up to the rate and folds back; bit 0 of the phase picks the way.
fx_4:
  sty tmp
  lda v_vibtime,x
  bmi _v4_add
  cmp tmp
  bcc _v4_add
  beq _v4_add
  eor #$ff
_v4_add:
  clc
  adc #2
  sta v_vibtime,x
  lsr
  bcs _v4_down
  lda v_freqlo,x
  adc v_vstlo,x
  sta v_freqlo,x
  lda v_freqhi,x
  adc v_vsthi,x
  sta v_freqhi,x
  jmp fx_done
_v4_down:
  lda v_freqlo,x
  sbc v_vstlo,x             ; carry is set
  sta v_freqlo,x
  lda v_freqhi,x
  sbc v_vsthi,x
  sta v_freqhi,x
  jmp fx_done
.endif

.if FX_PORTA
; 2 and 6: portamento up and down by a speed entry's step.
fx_2:
  lda v_freqlo,x
  clc
  adc spd_r-1,y
  sta v_freqlo,x
  lda v_freqhi,x
  adc spd_l-1,y
  sta v_freqhi,x
  jmp fx_done
fx_6:
  lda v_freqlo,x
  sec
  sbc spd_r-1,y
  sta v_freqlo,x
  lda v_freqhi,x
  sbc spd_l-1,y
  sta v_freqhi,x
  jmp fx_done
.endif

.if GLIDE
; 3: tone portamento toward the note's frequency, landing on it exactly.
fx_3:
  lda spd_r-1,y
  sta ZP
  lda spd_l-1,y
  sta ZP+1
  ldy v_note,x
  lda v_freqlo,x
  sec
  sbc freq_lo,y
  sta tmp
  lda v_freqhi,x
  sbc freq_hi,y
  bmi _tp_below
  pha
  lda tmp
  sec
  sbc ZP
  pla
  sbc ZP+1
  bcc _tp_reach             ; diff - step < 0
  lda v_freqlo,x
  sec
  sbc ZP
  sta v_freqlo,x
  lda v_freqhi,x
  sbc ZP+1
  sta v_freqhi,x
  jmp fx_done
_tp_below:
  pha
  lda tmp
  clc
  adc ZP
  pla
  adc ZP+1
  bcs _tp_reach             ; diff + step >= 0
  lda v_freqlo,x
  clc
  adc ZP
  sta v_freqlo,x
  lda v_freqhi,x
  adc ZP+1
  sta v_freqhi,x
  jmp fx_done
_tp_reach:
  ldy v_note,x
  lda freq_lo,y
  sta v_freqlo,x
  lda freq_hi,y
  sta v_freqhi,x
  lda #0
  sta v_vibtime,x
  jmp fx_done
.endif

.if FX_CVIB
; 5: the vibrato curve: rows of (frames, 16-bit delta), $7f jumps, $ff ends the effect.
fx_5:
  lda v_vibtime,x
  bne _cv_go
  lda vtab-1,y
  sta v_vibtime,x
_cv_go:
  lda v_freqlo,x
  clc
  adc vtab,y
  sta v_freqlo,x
  lda v_freqhi,x
  adc vtab+1,y
  sta v_freqhi,x
  dec v_vibtime,x
  bne _cv_done
  iny
  iny
  iny
  lda vtab-1,y
  cmp #$7f
  bne _cv_notjump
  lda vtab,y
  sta v_param,x
  jmp fx_done
_cv_notjump:
  cmp #$ff
  bne _cv_keep
  lda #0
  sta v_fx,x
  sta v_param,x
  jmp fx_done
_cv_keep:
  tya
  sta v_param,x
_cv_done:
  jmp fx_done
.endif
fx_late:
_fx_end:

; The effect table: the low byte of each effect's routine; absent effects do nothing.
fxtbl:
.byte fx_none & $ff
.if HAS_VIBFX
.byte fx_1 & $ff
.else
.byte fx_none & $ff
.endif
.if FX_PORTA
.byte fx_2 & $ff
.else
.byte fx_none & $ff
.endif
.if GLIDE
.byte fx_3 & $ff
.else
.byte fx_none & $ff
.endif
.if HAS_VIBFX
.byte fx_4 & $ff
.else
.byte fx_none & $ff
.endif
.if FX_CVIB
.byte fx_5 & $ff
.else
.byte fx_none & $ff
.endif
.if FX_PORTA
.byte fx_6 & $ff
.else
.byte fx_none & $ff
.endif
.if HAS_VIBFX
.byte fx_7 & $ff
.else
.byte fx_none & $ff
.endif
.assert (_fx_end - 1) >> 8 == fx_none >> 8 "effect entries cross a page"
.assert fx_late >> 8 == fx_none >> 8 "fx_late crosses fx_none's page"

.if HAS_VIBFX
; The vibrato's step: the depth itself, or with bit 7 of the delay byte a note-relative share
; of the semitone width: width * (1 + (d & 7) / 8) / 2^(15 - d / 8).
vib_step:
  lda v_vibdelay,x
  bmi _vs_rel
  lda v_vdepth,x
  sta v_vstlo,x
  lda #0
  sta v_vsthi,x
  rts
_vs_rel:
  sty tmp
  ldy v_note,x
  lda freq_lo+1,y
  sec
  sbc freq_lo,y
  sta ZP
  lda freq_hi+1,y
  sbc freq_hi,y
  sta ZP+1
  lda v_vdepth,x
  lsr
  lsr
  lsr
  eor #$0f
  tay
  beq _vs_shifted
_vs_shift:
  lsr ZP+1
  ror ZP
  dey
  bne _vs_shift
_vs_shifted:
  lda ZP
  sta v_vstlo,x
  lda ZP+1
  sta v_vsthi,x
  lda #4
  jsr _vs_part
  lda #2
  jsr _vs_part
  lda #1
  jsr _vs_part
  ldy tmp
  rts
; Halves the share in ZP and adds it to the step when the depth has bit A.
_vs_part:
  lsr ZP+1
  ror ZP
  and v_vdepth,x
  beq _vs_part_done
  lda v_vstlo,x
  clc
  adc ZP
  sta v_vstlo,x
  lda v_vsthi,x
  adc ZP+1
  sta v_vsthi,x
_vs_part_done:
  rts
.endif

; ---- command routines: X the voice, Y the row; each ends with rts ---------------------------
.if CMDS
_cmd_pad:
.res CMD_PAD
.if PAD_TRIM == 0
_cmd_pad2:
.res (256 - (_cmd_pad2 & 255)) & 255
.endif
cmd_page:
.if CMD_TEMPO
; A new swing program; the swing position stays, wrapped into the new program.
c_tempo:
  lda cmd_p1,y
  sta play.swlo+1
  lda cmd_p2,y
  sta play.swlen+1
  lda swing_idx
  cmp cmd_p2,y
  bcc _ctp_keep
  lda #0
  sta swing_idx
_ctp_keep:
  rts
.endif
.if CMD_SWING
c_swing:
  lda cmd_p1,y
  sta play.swlo+1
  lda cmd_p2,y
  sta play.swlen+1
  lda #0
  sta swing_idx
  rts
.endif
.if CMD_VOL
c_vol:
  lda cmd_p1,y
  sta play.fvol+1
  rts
.endif
.if CMD_FILTER
c_filter:
  lda cmd_p2,y
  bmi _cf_keepmode
  sta play.fmode+1
_cf_keepmode:
  lda cmd_p1,y
  sta play.fctl+1
.if FILTER
  bne _cf_route
  sta play.fpos+1
_cf_route:
.endif
  and #$0f
  sta flt_rout
  rts
.endif
.if CMD_MARK
c_mark:
  lda cmd_p1,y
  sta v_mark,x
  rts
.endif
.if CMD_ADSR
c_adsr:
  lda cmd_p1,y
  sta SID+5,x
  lda cmd_p2,y
  sta SID+6,x
  rts
.endif
.if CMD_CUTOFF
c_cutoff:
  lda cmd_p1,y
  sta play.fcut+1
  rts
.endif
.if CMD_VIB
c_vib:
  lda #5
  sta v_fx,x
  lda cmd_p1,y
  sta v_param,x
  lda #0
  sta v_vibtime,x
  rts
.endif
.if CMD_AD
c_ad:
  lda cmd_p1,y
  sta SID+5,x
  rts
.endif
.if CMD_SR
c_sr:
  lda cmd_p1,y
  sta SID+6,x
  rts
.endif
.if CMD_FX
c_fx:
  lda cmd_p2,y
  sta v_param,x
  lda cmd_p1,y
  sta v_fx,x
  cmp #3
  beq _cfx_done
  lda #0
  sta v_vibtime,x
_cfx_done:
  rts
.endif
.if CMD_FXP
c_fxp:
  lda cmd_p1,y
  sta v_waveptr,x
  lda #0
  sta v_wavetime,x
  rts
.endif
.if CMD_RPP
c_rpp:
  lda cmd_p1,y
  sta v_pulseptr,x
  lda #0
  sta v_plleft,x
  rts
.endif
.if CMD_RPF
c_rpf:
  lda cmd_p1,y
  sta play.fpos+1
  lda #0
  sta play.fleft+1
  rts
.endif
.if CMD_FXRESET
; The instrument's effect again; a vibrato whose delay has run out recomputes its step.
c_fxreset:
  ldy v_snd,x
  lda ins_fx,y
.if FX_VIB
  cmp #1
  bne _cfr_fx
  lda v_vibdelay,x
  and #$7f
  bne _cfr_one
  lda #7
  jmp _cfr_fx
_cfr_one:
  lda #1
.endif
_cfr_fx:
  sta v_fx,x
  lda ins_vparam,y
  sta v_param,x
.if FX_VIB
  lda ins_vdepth,y
  sta v_vdepth,x
  lda ins_vdelay,y
  and #$80
  sta tmp
  lda v_vibdelay,x
  and #$7f
  ora tmp
  sta v_vibdelay,x
.endif
  rts
.endif
.if CMD_FROUTE
c_frout:
  lda cmd_p1,y
  sta flt_rout
  ora flt_last
  sta play.fctl+1
  rts
.endif
.if CMD_VIBSET
; New rate, depth and note-relative flag; the delay count and the phase go on.
c_vibset:
  lda cmd_p2,y
  sta v_vdepth,x
  lda cmd_p1,y
  and #$80
  sta tmp
  lda cmd_p1,y
  and #$7f
  sta v_param,x
  lda v_vibdelay,x
  and #$7f
  ora tmp
  sta v_vibdelay,x
  lda #7
  sta v_fx,x
  rts
.endif
cmd_end:
  rts
.endif

code_end:
.assert code_end <= BLOB_ADDR "the player runs into the blob"
