; player3.flat.s -- Morvane's C64 music player: init, then play once a frame.
;
; The packer binds the song's tables and switches; every switch below is an .equ default that a
; binding replaces, so each song gets a player with only the features it reaches.
;
; Names the rest of the program finds by label (each only where its switch assembles it):
;   entry points    init play play.filt play.bplop play.plain play.ndlp play.reload
;   voice routines  seqnext fetch chan chan.wave chan.fx pulse chan_tick chan_tick.plain (note in
;                   A) chan_tick.tie loadregs apply_cmd vflush (BUF_VOICE) buf_flush (BUF_WRITES)
;   operands        immediates (+1): play.fstep play.ftime play.fcut play.fctl play.ftype
;                   play.fvol play.swld play.swlen; filter table pages (+2): play.r1 play.r2
;                   play.r3 play.r5 play.fnext play.fset play.fjump play.r6; also play.fxj
;                   play.ndlh (the note-delay hook) play.pc0 play.pc1 play.pc2 (the plain calls)
;                   play.idle0 play.idle1 play.idle2 (under V_IDLE: the voices play leaves out)
;   effects         fxtbl fxtbl_bend fxtbl_bendp fx_none fx_1 .. fx_9 fx_late fx_bend fx_bpu
;                   fx_bpd fx_done
;   commands        cmd_page c_tempo c_vol c_filter c_mark c_swing c_adsr c_cutoff c_vib c_ad
;                   c_sr c_fx c_fxp c_rpp c_rpf c_fxreset c_frout c_vskip c_vibset c_bend
;                   c_bendpu c_bendpd c_bendl c_arp c_arpm c_arpclr c_arpclrm c_cutstart c_arp1
;                   cmd_end
;   state           state_begin state_end speed_counter swing_idx tmp filt_lo foff
;                   flt_rout flt_last ms_i ms_live ms_save ms_set ms_now ms_fv ms_fc regbuf
;                   v_seqlo v_seqhi v_pattptr v_trans v_ollo v_olhi v_olpos v_dur v_newdur
;                   v_newcmd v_newcmd2 v_newnote v_newflags v_newglide v_newacc v_instr v_snd
;                   v_note v_gate v_wave v_waveptr v_wavetime v_pulseptr v_plleft v_fx v_param
;                   v_gt v_gdef v_freqlo v_freqhi v_pulselo v_pulsehi v_vibtime v_vibdelay
;                   v_mark v_vdepth v_vstlo v_vsthi v_newgate v_gatepend v_goff v_newins
;                   v_viblo v_vibhi v_ndl v_ndlg v_arpsel v_arpsspd v_arpptr v_arptime
;                   v_arpspd v_arpoff v_arpown v_btlo v_bthi v_bpslo v_bpshi v_bpcnt v_bpfrac
;                   v_blmode v_blofr v_bllo v_blhi v_blrfr v_blrlo v_blrhi v_bltlo v_blthi
;                   v_blclo v_blchi v_rc v_rw v_rp v_rv v_ra v_rf
;   tables          vbit ms_vc
;   layout          code_end freq_lo freq_hi (under FREQ_GEN and FREQ_SEED)
;   marks           vib_timed (under VIB_TIMED: the vibrato phase is stepped and cleared)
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
.equ GLIDE_LAST 0
.equ FILTER_ANY 0
.equ FILT_ROW_ROUTING 0
.equ PULSE_SKIP_TICK 0
.equ PULSE_SKIP_SEQ 0
.equ FX_ON_FETCH 0
.equ HR_KEEP_FX 0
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
.equ TG_LATE 0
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
; derived switches
.equ SWING (CMD_SWING != 0) | (CMD_TEMPO != 0)
.equ CMD_FXRESET (CMD_BEND != 0) | (CMD_BENDP != 0) | ((CMD_BENDL != 0) & (GLIDE != 0))
.equ HAS_VIBFX (FX_VIB != 0) | (CMD_VIBSET != 0)
.equ BUF_BLOCKS (BUF_WRITES != 0) & (BUF_VOICE != 0)

.equ FILT_WALK (FILTER != 0) | (CMD_RPF != 0)
.equ FPAGES (FILT_PAGES != 0) & (FILT_WALK != 0)
.equ ROUTING (CMD_FILTER != 0) | (CMD_FROUTE != 0) | (INS_ROUTE != 0)
.equ GT_BITS (INS_ROUTE != 0) | (ARP_WALK != 0) | (GOFF_LATE != 0)
.equ HAS_BEND (CMD_BEND != 0) | (CMD_BENDP != 0)
.equ CLASS (MS_CLASS != 0) & (MULSPEED != 0)
.equ LANES (MS_LANES != 0) & (CLASS != 0)
.equ MSFILT (MS_FILT != 0) & (MULSPEED != 0)
.equ FILT_SUB (FILT_LAST != 0) | (MSFILT != 0)
.equ HAS_FUSED (GLIDE_FUSED != 0) | (GLIDE_FUSED2 != 0)
.equ HAS_FLAGS (TIE != 0) | (GLIDE != 0) | (HAS_FUSED != 0)
; the vibrato phase and the curve's row count (v_vibtime) only leave 0 in the effects that step
; them; without those it stays 0, and the wave program's pitch row and the tie skip its clear
.equ VIB_TIMED (HAS_VIBFX != 0) | (FX_CVIB != 0) | (GLIDE_FUSED != 0) | (GLIDE_FUSED2 != 0)
.equ VSKIP (CMD_VSKIP != 0) & (FX_VIB != 0) & (FX_ON_FETCH != 0) & (VIB_SF2 == 0) & (VIB_OFFSET == 0) & (FX_LATE == 0)
.equ NOHR_HOLD (NOHR_PULSE_HOLD != 0)
.equ HR_HOLD (HR_PULSE_HOLD != 0) & (NOHR_PULSE_HOLD == 0)
; under the envelope-first order (every instrument taking it) a note's waveform is stored last
.equ FW_LATE (ADSR_SF2 != 0) & (NOHR == 0) & (FW_KEEP == 0)
; the wave walker's pitch-frame fetch check sits out of line where the walker is longest
.equ PCHECK_FAR (FX_ON_FETCH == 0) & (VIB_OFFSET == 0) & ((ARP_TAB != 0) | (LANES != 0))
; the fetch after the effect falls into the register writes, which then sit before the pulse step
.equ FETCH_LAST (FX_ON_FETCH != 0) & (PULSE_ON_FETCH == 0) & (LANES == 0) & (CMD_BENDL == 0) & (VIB_OFFSET == 0)
; play's fetches all go on to the register writes (the note delay's does not): the fetch ends in
; them (its own copy under FETCH_LAST, else a jump to loadregs) in place of an rts, which init
; patches back in while it fetches
.equ FETCH_JMP (NDL == 0) & (PULSE_ON_FETCH == 0)
; the three order lists lie in a row; where they span at most 256 bytes, seqnext reads them from
; ol0 indexed by the position plus the voice's offset in place of setting up a pointer
; (not with the bend lines, whose two state groups leave no room for v_oloff's)
; OL_LOOP0 (bound for the compact export, where every list loops to its start): each list ends
; in $ff alone, seqnext's jump to position 0. With the transposes seqnext's step reads an entry
; at ol0-1 plus one past its position, which cannot reach ol0+255: there the lists must end
; short of it (the operand form's last byte, an operand, is never read as an entry).
.equ OL_LOOP0 0
.if FREQ_GEN
.equ OL_FLAT ((cmd_lo - ol0) <= 256) & (CMD_BENDL == 0) & (((OL_LOOP0 & TRANSPOSE) == 0) | ((ol_end - ol0) <= 255))
.else
.equ OL_FLAT ((ol_end - ol0) <= 256 - (OL_LOOP0 & TRANSPOSE)) & (CMD_BENDL == 0)
.endif

; ---- combinations the player refuses ---------------------------------------------------------
.assert (GATE_FIRST == 0) | (ADSR_SF2 == 0) "GATE_FIRST and ADSR_SF2 are two write orders: one or the other"
.assert (BUF_VOICE == 0) | (BUF_WRITES != 0) "BUF_VOICE is a form of BUF_WRITES: the voice's block is copied out of its buffer"
.assert ((MS_SCHED | MS_VIB | MS_FILT) == 0) | (MULSPEED != 0) "MS_SCHED, MS_VIB and MS_FILT are MULSPEED's: they steer its passes"
.assert (MULSPEED == 0) | (GLIDE_FUSED == 0) "a fused glide is rows of the Vibrato curve, which a pass steps: pack3 refuses the pair"
.assert (MS_CLASS == 0) | ((MULSPEED != 0) & (MS_SCHED == 0)) "MS_CLASS steers MULSPEED's passes by class, in place of MS_SCHED's voices"
.assert (MS_LANES == 0) | (MS_CLASS != 0) "MS_LANES gates each walker in MS_CLASS's classes"
.assert (PULSE_SKIP_SEQ == 0) | (RT_SKIP != 0) "PULSE_SKIP_SEQ is written for RT_SKIP 1 only"
.assert ((CMD_ARP | CMD_ARPM | ARP_STICKY) == 0) | (ARP_TAB != 0) "the ARP command steers the arpeggio's walker, which ARP_TAB assembles"
.assert ((CMD_ARPCLR | CMD_ARPCLRM) == 0) | (ARP_STICKY != 0) "an empty ARP clears ARP_STICKY's selection; without it the packer lowers it as an ARP"
.assert (GLIDE_FUSED2 == 0) | (FX_VIB == 0) "GLIDE_FUSED2's second-page fx 7 and the Vibrato's recompute fx 7 cannot share a song (pack3 refuses the pair)"
.assert (GLIDE_LAST == 0) | (GLIDE != 0) "GLIDE_LAST's glide at the last speed is one of GLIDE's glides"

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
.res 1                      ; (free: the default gate timer v_gdef is the code table's g_vtab)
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
.if HAS_VIBFX | GATE_TICK | GOFF_LATE | INS_ROUTE
.if HAS_VIBFX
v_vdepth:
.res 1
v_vstlo:
.res 1
v_vsthi:
.res 1
.endif
.if GATE_TICK
v_newgate:
.res 1
v_gatepend:
.res 1
.endif
.if GOFF_LATE
v_goff:
.res 1
.endif
.if INS_ROUTE
v_newins:
.res 1
.endif
.res 14
.endif
.if VIB_OFFSET | NDL | ARP_STICKY
.if VIB_OFFSET
v_viblo:
.res 1
v_vibhi:
.res 1
.endif
.if NDL
v_ndl:
.res 1
v_ndlg:
.res 1
.endif
.if ARP_STICKY
v_arpsel:
.res 1
v_arpsspd:
.res 1
.endif
.res 14
.endif
.if ARP_TAB
v_arpptr:
.res 1
v_arptime:
.res 1
v_arpspd:
.res 1
v_arpoff:
.res 1
v_arpown:
.res 1
.res 14
.endif
.if HAS_BEND
v_btlo:
.res 1
v_bthi:
.res 1
.if CMD_BENDP
v_bpslo:
.res 1
v_bpshi:
.res 1
v_bpcnt:
.res 1
v_bpfrac:
.res 1
.endif
.res 14
.endif
.if CMD_BENDL
v_blmode:
.res 1
v_blofr:
.res 1
v_bllo:
.res 1
v_blhi:
.res 1
v_blrfr:
.res 1
v_blrlo:
.res 1
v_blrhi:
.res 1
.res 14
v_bltlo:
.res 1
v_blthi:
.res 1
v_blclo:
.res 1
v_blchi:
.res 1
.res 14
.endif
.if CLASS
v_rc:
.res 1
.if LANES
v_rw:
.res 1
v_rp:
.res 1
v_rv:
.res 1
v_ra:
.res 1
v_rf:
.res 1
.endif
.res 14
.endif
speed_counter:
.res 1
swing_idx:
.res 1
tmp:
.res 1
filt_lo:
.res 1
flt_rout:
.res 1
flt_last:
.res 1
foff:
.res 1
row_i:
.res 1
.if NDL
ndl_run:
.res 1
.endif
.if MULSPEED
ms_i:
.res 1
ms_live:
.res 1
ms_save:
.res 1
ms_set:
.res 1
ms_now:
.res 1
ms_fv:
.res 1
ms_fc:
.res 1
.endif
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
; the hard restart's first register store, which init's fetches patch to a jump past it
.if GATE_FIRST
.equ HR_REG SID+5
.else
.equ HR_REG SID+6
.endif
; where the vibrato moves: the frequency, or under VIB_OFFSET an offset added when it is written
.if VIB_OFFSET
.equ VT_LO v_viblo
.equ VT_HI v_vibhi
.else
.equ VT_LO v_freqlo
.equ VT_HI v_freqhi
.endif

; FREQ_SEED (compact images): init builds the song's window of the table here from the blob's
; seed (fseed_lo/fseed_hi, FSEED_K entries from FSEED_TOP up) and fix list (fseed_fix); see
; init. The compact layout places the state after the blob, and the table at the page after the
; state (a build that still has the state below the player keeps FREQ_ADDR).
.equ FREQ_SEED 0
.equ FSEED_TOP 0
.equ FSEED_K 0
.assert (FREQ_SEED == 0) | (FREQ_GEN == 0) "FREQ_SEED builds a window of the table FREQ_GEN builds whole: one or the other"
.if FREQ_GEN | FREQ_SEED
.if FREQ_SEED & (STATE_ADDR > PLAYER_ADDR)
.org (state_end + $ff) & $ff00
.else
.org FREQ_ADDR
.endif
freq_lo:
.res 128
freq_hi:
.res 128
.endif

; ---- init ------------------------------------------------------------------------------------
; VIB_ABS: no record and no command row of the song sets the note-relative bit (bit 7 of the
; vibrato's delay byte), so v_vibdelay's bit 7 and v_vsthi stay 0 from init: the vibrato's step
; is its depth, and the merges of bit 7 are left out.
.equ VIB_ABS 0
; With fx_7 its only caller, VIB_ABS's step (the depth) is taken in line there.
.equ VS_INLINE (VIB_ABS != 0) & (VIB_CENTRE == 0) & (CMD_VSKIP == 0)
; VIB_DIRECT (compact images): no record and no FX row sets 4, so every way into fx_4 passes
; fx_7's recompute, whose step under VS_INLINE is the depth: fx_4 steps by v_vdepth itself.
.equ VIB_DIRECT 0
.equ VS_DIRECT (VIB_DIRECT != 0) & (VS_INLINE != 0)
; Under VS_DIRECT fx_7 only stores 4 and runs on into fx_4 (its recompute stores no step),
; and nothing reads v_fx's 7 apart from the dispatch: a pitch change leaves 4 as it is.
.equ FX4_TO_7 (FX_VIB != 0) & (VS_DIRECT == 0)
; The filter block's forms for the compact export, bound from its own packed song: there only
; this player's code changes the filter's operands (no live player pokes them or carries them
; over from another image), and only the rows its filter programs reach are read.
.equ FILT_SEALED 0          ; the compact export: the filter's operands are the player's own
.equ FILT_NOJUMP 0          ; no program reaches a jump row ($7f)
.equ FILT_NOEND 0           ; no program reaches an end row ($ff)
.equ FILT_COARSE 0          ; every ramp's low byte is 0: filt_lo stays 0, the cutoff alone moves
.equ FILT_NOMR 0            ; no ramp follows a mode row in one frame: the mode row stores no position
.equ TEMPO_LOW 0            ; every tick byte (swing_tabs) is $80 or less: play's count decrements
.equ SWING_MASK 0           ; every swing program's length a power of two, no TEMPO rows: play.swlen
                            ; holds the length less 1 and the reload wraps the position by an AND
.assert (SWING_MASK == 0) | (CMD_TEMPO == 0) "SWING_MASK: no TEMPO row keeps a position across programs"
; V_IDLE (the compact export): a mask of the voices (bit 0 voice 0) whose events are all rests
; (one sequence of durations and $7e, no note, key-off, instrument or command, and no start
; row). Such a voice's state never changes after init and play would write the same 0s to its
; frequency and control on every call, so init writes them once and play leaves the voice out:
; no tick, no walkers, no register writes (and a caller may sound its own effects on it). Only
; where play calls each voice plainly (VI_ON).
.equ V_IDLE 0
.equ VI_ON (V_IDLE != 0) & (MULSPEED == 0) & (BUF_WRITES == 0) & (NDL == 0) & (GATE_TICK == 0) & (GOFF_LATE == 0) & (FILT_LAST == 0) & (VIB_OFFSET == 0)
.equ VI_LIVE0 (VI_ON == 0) | ((V_IDLE & 1) == 0)
.equ VI_LIVE1 (VI_ON == 0) | ((V_IDLE & 2) == 0)
.equ VI_LIVE2 (VI_ON == 0) | ((V_IDLE & 4) == 0)
; the cutoff and the resonance and routing stay 0, and the mode bits too: the head stores the
; cutoff's 0 twice and loads the volume alone
.equ FCTL_ZERO (FILT_SEALED != 0) & (FILT_WALK == 0) & (ROUTING == 0) & (CMD_CUTOFF == 0) & (CUT_START == 0) & (FILT_LO == 0) & (SONG_FILTER == 0)
.equ FTYPE_ZERO (FILT_SEALED != 0) & (FILT_WALK == 0) & (CMD_FILTER == 0) & (SONG_TYPE == 0)
.assert ((FILT_NOJUMP | FILT_NOEND | FILT_COARSE) == 0) | (FPAGES == 0) "the filter rows' forms keep every label filt_page re-pages: not with FILT_PAGES"
.assert (FILT_COARSE == 0) | (FILT_LO == 0) "FILT_COARSE keeps filt_lo at 0, which FILT_LO publishes"

.org PLAYER_ADDR
.if VIB_TIMED
vib_timed:                  ; (no code: tells the live player that this player steps v_vibtime)
.endif
init:
  lda #0
  ldx #state_end - state_begin
_init_zero:
  sta state_begin-1,x
  dex
  bne _init_zero
.if FILT_WALK
  sta play.fstep+1
  sta play.ftime+1
.endif
; The filter's operands are assembled with the song's values; init puts back only those that
; something in play can change (the volume always: a poke of it holds until init). A is 0
; up to the first load, and a value A holds already is not loaded again.
.if FILT_WALK | (CMD_CUTOFF != 0) | (CUT_START != 0)
  sta play.fcut+1
.endif
  sta SIDG+$15
.if FPAGES
  jsr filt_page
.equ INIT_A0 $100           ; (A is not known after it)
.else
.equ INIT_A0 0
.endif
.if FILT_WALK | ROUTING
.if SONG_FILTER != INIT_A0
  lda #SONG_FILTER
.endif
  sta play.fctl+1
.equ INIT_A1 SONG_FILTER
.else
.equ INIT_A1 INIT_A0
.endif
.if FILT_WALK | (CMD_FILTER != 0)
.if SONG_TYPE != INIT_A1
  lda #SONG_TYPE
.endif
  sta play.ftype+1
.equ INIT_A2 SONG_TYPE
.else
.equ INIT_A2 INIT_A1
.endif
.if SONG_VOL != INIT_A2
  lda #SONG_VOL
.endif
  sta play.fvol+1
.if (CMD_FROUTE | INS_ROUTE) & ((SONG_FILTER & $f0) != 0)
  lda #SONG_FILTER & $f0    ; the song's resonance, until a filter program sets its own
  sta flt_last
.endif
.if ROUTING & ((SONG_FILTER & $0f) != 0)
  lda #SONG_FILTER & $0f
  sta flt_rout
.endif
.if FREQ_GEN
  jsr freq_build            ; (before the start rows, whose commands may read it)
.endif
.if FREQ_SEED
; The seeded window (before the start rows, whose commands may read it): the stored entries
; from the top down, then every entry below from the one an octave up, halved, its low byte
; one more where the fix list (highest index first, $ff last) names it. X ends at $ff.
  ldx #FSEED_TOP + FSEED_K - 1
_fs_seed:
  lda fseed_lo,x            ; (bound FSEED_TOP below its bytes)
  sta freq_lo,x
  lda fseed_hi,x
  sta freq_hi,x
  dex
  cpx #FSEED_TOP - 1
  bne _fs_seed
  ldy #0
_fs_down:
  lda freq_hi+12,x
  lsr
  sta freq_hi,x
  lda freq_lo+12,x
  ror
  sta freq_lo,x
  txa
  cmp fseed_fix,y
  bne _fs_next
  inc freq_lo,x
  iny
_fs_next:
  dex
  bpl _fs_down
.endif
.if NDL
  lda #$ad                  ; the note-delay hook back to a harmless load
  sta play.ndlh
  lda #play.plain - play.bplop - 2
  sta play.bplop+1
.endif
  inc speed_counter         ; 1: the first play call is a tick
.if HR
; init's fetches skip the hard restart: its first register store becomes a branch to
; _f_gateoff, taken on the flags of the envelope byte loaded just before it (bne, or beq
; after a 0)
.if GATE_FIRST
.equ HR_FIRST HR_AD
.else
.equ HR_FIRST HR_SR
.endif
.assert (_f_gateoff > _f_hr) & ((_f_gateoff - _f_hr - 2) < 128) "the hard restart's skip branch reaches _f_gateoff"
; HR_ONE: the release byte stored first is 0 and the attack/decay byte is not, the effect's 0
; is stored above the first store (init's own store of it finds the cleared state's 0), and
; nothing else stands between the two envelope stores and _f_gateoff: the skip's offset is 6,
; the low byte of SID+6, and init patches the opcode alone. (The effects' list is FX_ANY's,
; which stands later: with it the fetch has no hard restart tail of its own, HR_TAIL.)
.equ HR_ONE (GATE_FIRST == 0) & (HR_SR == 0) & (HR_AD != 0) & (HR_PARK == 0) & (GOFF_LATE == 0) & (HR_HOLD == 0) & (START_ROWS == 0) & (BUF_WRITES == 0) & ((SIDCHIP & $ff) == 0) & ((HAS_VIBFX | FX_PORTA | GLIDE | FX_CVIB | HAS_FUSED | CMD_BEND | CMD_BENDP | FX_LATE) != 0)
.assert (HR_ONE == 0) | ((_f_gateoff - _f_hr - 2) == (HR_REG & $ff)) "HR_ONE: the skip's offset is the first store's own operand byte"
  lda #$d0 + $20 * (HR_FIRST == 0)
  sta _f_hr
.if HR_ONE == 0
  lda #(_f_gateoff - _f_hr - 2) & $ff
  sta _f_hr+1
.endif
.endif
  lda #$60                  ; rts: seqnext returns to init
  sta _ct_seq
.if FETCH_JMP
  sta _f_ret                ; and so does the fetch
.endif
.if SWING
  lda #(swing_tabs + SWING0) & $ff   ; (the high byte is assembled: no command changes it)
  sta play.swld+1
  lda #SWING0_LEN - (SWING_MASK != 0)
  sta play.swlen+1
.endif
.if START_ROWS
; The start rows: (voice offset, row) pairs up to an $ff, row_i the next pair's index (0: the
; state is cleared).
_init_rows:
  ldy row_i
  lda start_rows,y
  bmi _init_rows_done
  tax
  lda start_rows+1,y
  iny
  iny
  sty row_i
  tay
  jsr apply_cmd
  jmp _init_rows
_init_rows_done:
.endif
.if START_PHASE
  lda #START_PHASE
  sta swing_idx
.endif
; Each voice's start, voice 2 first: order list, gate on, gate timer, first event read.
; (Under OL_FLAT seqnext reads the list at its offset from ol0, v_oloff in the code table, and
; nothing reads the address in v_ollo/v_olhi, which stays 0. The default gate timer v_gdef is
; the code table's too.)
  ldx #14
init_voice:
.if OL_FLAT == 0
  lda voice_tab+1,x
  sta v_ollo,x
  lda voice_tab+2,x
  sta v_olhi,x
.endif
  dec v_gate,x              ; $ff: the gate on (the state is cleared)
  lda g_vtab,x
  sta v_gt,x
.if CLASS
  lda ms_vc,x
  sta v_rc,x
.if LANES
  sta v_rw,x
  sta v_rp,x
  sta v_rv,x
  sta v_ra,x
  sta v_rf,x
.endif
.endif
.if NDL
  jsr ndl_restore           ; the plain-frame call back to chan
.endif
  jsr seqnext
  jsr fetch
.if NDL
; A delayed first event: no frame comes before the first tick for its second fetch to wait
; for, so it comes now; the tick then defers the fetched note by its delay.
  lda v_ndl,x
  beq _iv_ndl_done
  jsr fetch
_iv_ndl_done:
.endif
  txa
  sec
  sbc #7
  tax
  bcs init_voice
.if HR
  lda #$9d                  ; sta abs,x: play's fetches run the hard restart
  sta _f_hr
.if HR_ONE == 0
  lda #HR_REG & $ff
  sta _f_hr+1
.endif
.endif
  lda #$bd                  ; lda abs,x: the tick runs on into its event
  sta _ct_seq
.if FETCH_JMP
.if FETCH_LAST == 0
  lda #$4c                  ; jmp: play's fetch goes on to the register writes
.endif
  sta _f_ret                ; (under FETCH_LAST the lda abs,x of its own register writes)
.endif
.if VI_ON
; the voices play leaves out: the frequency and control bytes play would write them with, 0,
; once here, so that a note another tune left sounding there stops and its oscillator stands
  lda #0
.if VI_LIVE0 == 0
  sta SIDCHIP+0
  sta SIDCHIP+1
  sta SIDCHIP+4
.endif
.if VI_LIVE1 == 0
  sta SIDCHIP+7
  sta SIDCHIP+8
  sta SIDCHIP+11
.endif
.if VI_LIVE2 == 0
  sta SIDCHIP+14
  sta SIDCHIP+15
  sta SIDCHIP+18
.endif
.endif
  rts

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
.if GOFF_LATE
  lda speed_counter         ; still the previous frame's value: this frame's counter plus 1
  cmp #GOFF_FRAME + 1
  bne _play_nogoff
  ldx #0
  jsr goff_park
  ldx #7
  jsr goff_park
  ldx #14
  jsr goff_park
_play_nogoff:
.endif
.if FILT_SUB
.if FILT_LAST == 0
  jsr play.filt
.endif
  jmp _play_count
.endif

; ---- the filter block: its state is the operands below; inline unless a pass or FILT_LAST
; calls it --------------------------------------------------------------------------------------
play.filt:
.if FILT_WALK
play.fstep:
  ldy #0                    ; self-modified: program position, 0 stopped
  beq _filt_write
play.ftime:
  lda #0                    ; self-modified: frames left in a ramp
  bne _filt_ramp
_filt_row:
play.r1:
  lda ftab-1,y
  bmi _filt_mode
  beq _filt_setcut
  sta play.ftime+1
_filt_ramp:
.if FILT_COARSE
  lda play.fcut+1
  clc
.else
  lda filt_lo
  clc
play.r2:
  adc ftab,y
  sta filt_lo
  lda play.fcut+1
.endif
play.r3:
  adc ftab+1,y
  sta play.fcut+1
  dec play.ftime+1
  bne _filt_wcut            ; A is the cutoff just stored
  iny                       ; past the row's 3 bytes: the set row's last two steps
  bne _filt_rowend          ; always: a row ends inside the table
_filt_mode:
  asl
  sta play.ftype+1
play.r5:
  lda ftab,y
.if CMD_FROUTE | INS_ROUTE
  sta flt_last
.endif
.if ROUTING & (FILT_ROW_ROUTING == 0)
  ora flt_rout
.endif
  sta play.fctl+1
  iny
  iny
.if FILT_NOMR == 0
  sty play.fstep+1          ; a ramp next runs its later frames from its own row
.endif
  bne _filt_row             ; always: a row ends inside the table
_filt_setcut:
.if (FILT_LO == 0) & (FILT_COARSE == 0)
  sta filt_lo               ; A is the set row's 0 (under FILT_COARSE filt_lo holds 0 from init on)
.endif
play.fset:
  lda ftab,y
.if CUT_START
  clc
  adc foff
.endif
  sta play.fcut+1
.if FILT_LO
play.r6:
  lda ftab+1,y
  sta filt_lo
  iny
.endif
_filt_rowend:
  iny
  iny
; the next row's position: a jump row's target, 0 at the end; then the registers
_filt_next:
.if (FILT_NOJUMP == 0) | (FILT_NOEND == 0)
play.fnext:
  lda ftab-1,y
.endif
.if FILT_NOJUMP == 0
  cmp #$7f
  bne _filt_notjump
play.fjump:
  lda ftab,y
  tay
.if FILT_NOEND == 0
  bcs _filt_store           ; carry is set by the equal compare
.endif
_filt_notjump:
.endif
.if FILT_NOEND == 0
  eor #$ff                  ; an end row: A is 0, the position 0 (stopped)
  bne _filt_store
  tay
.endif
_filt_store:
  sty play.fstep+1
.endif
_filt_write:
play.fcut:
  lda #0                    ; self-modified: cutoff, high 8 bits
_filt_wcut:
  sta SIDG+$16
.if FILT_LO
  lda filt_lo
  lsr
  lsr
  lsr
  lsr
  lsr
  sta SIDG+$15
.endif
.if FCTL_ZERO == 0
play.fctl:
  lda #SONG_FILTER          ; self-modified: resonance and routing
.endif
  sta SIDG+$17
.if FTYPE_ZERO
play.fvol:
  lda #SONG_VOL             ; self-modified: volume
.else
play.ftype:
  lda #SONG_TYPE            ; self-modified: mode bits
play.fvol:
  ora #SONG_VOL             ; self-modified: volume
.endif
  sta SIDG+$18
.if FILT_SUB
  rts
.endif

; The counter in X: a tick frame finds X at 0, voice 0's offset. Under TEMPO_LOW (bound for
; the compact export where every tick byte is $80 or less) only a decrement from 0 leaves the
; counter negative: its sign finds the reload frame, and the tick loads X.
_play_count:
.if TEMPO_LOW
  dec speed_counter
  bmi play.reload
.else
  ldx speed_counter
  beq play.reload
  dex
  stx speed_counter
.endif
play.bplop:
  bne play.plain            ; self-modified under NDL: to play.ndlp while a delay runs
  ; a tick frame
.if VI_ON
; only the voices that play (each a call, the last a jump; none: the frame ends)
.if VI_LIVE0
.if TEMPO_LOW
  ldx #0
.endif
.if VI_LIVE1 | VI_LIVE2
  jsr chan_tick
.else
  jmp chan_tick
.endif
.endif
.if VI_LIVE1
  ldx #7
.if VI_LIVE2
  jsr chan_tick
.else
  jmp chan_tick
.endif
.endif
.if VI_LIVE2
  ldx #14
  jmp chan_tick
.endif
.if (VI_LIVE0 | VI_LIVE1 | VI_LIVE2) == 0
  rts
.endif
.else
.if TEMPO_LOW
  ldx #0
.endif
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
.if BUF_BLOCKS | FILT_LAST
  jsr chan_tick
.if BUF_BLOCKS & FILT_LAST
  jsr vflush
.endif
.if FILT_LAST
  jmp play.filt             ; (each ends in rts: a tail call)
.else
  jmp vflush
.endif
.else
  jmp chan_tick
.endif
.endif
.if NDL
; A plain frame while a note delay runs: every delay counts first.
play.ndlp:
  jsr ndl_all
  jmp play.plain
.endif

; The frame after a tick: the counter was 0 (an unsigned test, so reloads of $80 and up count).
play.reload:
.if SWING
  ldy swing_idx
play.swld:
  lda swing_tabs + SWING0,y ; self-modified: the swing program's address (its low byte)
  sta speed_counter
  iny
.if SWING_MASK
  tya
play.swlen:
  and #0                    ; self-modified: the program's length less 1 (a power of two's)
  sta swing_idx
.else
play.swlen:
  cpy #1                    ; self-modified: the program's length
  bcc _reload_keep
  ldy #0
_reload_keep:
  sty swing_idx
.endif
.else
play.swld:
  lda #SONG_TEMPO           ; the one tempo, bound (no command changes it; the live player reads it)
  sta speed_counter
.endif
.if NDL
play.ndlh:
  lda ndl_hook              ; self-modified: jsr ndl_hook once a tick defers a note
.endif
.if GATE_TICK
.if NDL | TEMPO_LOW
  ldx #0                    ; (else X is 0 from the counter's test)
.endif
  jsr gate_move
  ldx #7
  jsr gate_move
  ldx #14
  jsr gate_move
.endif
play.plain:
.if VI_ON
; only the voices that play, each a call but the last, which runs on into chan (none: the frame
; ends); the labels stay for the symbol list, and play.idleN marks each voice left out
.if VI_LIVE0 == 0
play.idle0:
.endif
.if VI_LIVE1 == 0
play.idle1:
.endif
.if VI_LIVE2 == 0
play.idle2:
.endif
.if VI_LIVE0
  ldx #0
.endif
play.pc0:
.if VI_LIVE0 & (VI_LIVE1 | VI_LIVE2)
  jsr chan
.endif
.if VI_LIVE1
  ldx #7
.endif
play.pc1:
.if VI_LIVE1 & VI_LIVE2
  jsr chan
.endif
.if VI_LIVE2
  ldx #14
.endif
play.pc2:
.if (VI_LIVE0 | VI_LIVE1 | VI_LIVE2) == 0
  rts
.endif
.else
  ldx #0
play.pc0:
  jsr chan                  ; self-modified under NDL: the late start, for one frame
.if BUF_BLOCKS
  jsr vflush
.endif
  ldx #7
play.pc1:
  jsr chan
.if BUF_BLOCKS
  jsr vflush
.endif
  ldx #14
.if BUF_BLOCKS | FILT_LAST
play.pc2:
  jsr chan
.if BUF_BLOCKS & FILT_LAST
  jsr vflush
.endif
.if FILT_LAST
  jmp play.filt
.else
  jmp vflush
.endif
.else
play.pc2:                   ; the last voice runs on into chan, which follows (not under
.if VIB_OFFSET | NDL        ; VIB_OFFSET, whose wave rows wait ahead of it, nor under NDL,
  jmp chan                  ; whose late start takes the jump's place for a frame)
.endif
.endif
.endif

; ---- the voice on a plain frame: walkers, effect, early fetch, registers --------------------
; The row kinds the song's programs hold (0: none, the code for them left out; the packer binds
; them for the compact export from its own tables): wave programs at all, wait rows (left byte
; below $10), absolute and relative pitch rows, rows with no pitch; pulse programs at all, set
; rows, ramp rows, jumps ($7f) and ends ($ff).
.equ WT_ANY 1
.equ WT_WAIT 1
.equ WT_ABS 1
.equ WT_REL 1
.equ WT_BARE 1
.equ PT_ANY 1
.equ PT_SET 1
.equ PT_RAMP 1
.equ PT_JUMP 1
.equ PT_END 1
.equ WT_PITCH (WT_ABS != 0) | (WT_REL != 0)
; WT_DELAY 0: every wait row the programs hold counts 0 frames (left byte 0: the row keeps the
; waveform and sets only its pitch). v_wavetime then stays 0 (its every store is of 0), so the
; walker applies such a row at once, with no count.
.equ WT_DELAY 1
.equ WT_COUNT (WT_WAIT != 0) & (WT_DELAY != 0)
; WT_PRE: with no wait rows the packer stores each waveform row's left byte with $10 taken off
; (the jump marker $ff stays), so the walker writes it as it is.
.equ WT_PRE 0
.assert (WT_PRE == 0) | (WT_WAIT == 0) "WT_PRE needs a wave table without wait rows"
; WT_PRE0: every wait row waits 0 frames (left byte 0, WT_DELAY 0) and no waveform row writes
; waveform 0 (left byte $10): the packer takes $10 off the waveform rows as under WT_PRE, so a
; row's left byte is 0 for a wait row and the waveform itself for any other.
.equ WT_PRE0 0
.assert (WT_PRE0 == 0) | ((WT_WAIT != 0) & (WT_DELAY == 0) & (WT_PRE == 0)) "WT_PRE0 needs wait rows of 0 frames only"
; Any effect routine at all (else every effect is fx_none's jump and chan.fx dispatches none).
.equ FX_ANY (HAS_VIBFX != 0) | (FX_PORTA != 0) | (GLIDE != 0) | (FX_CVIB != 0) | (GLIDE_FUSED != 0) | (GLIDE_FUSED2 != 0) | (CMD_BEND != 0) | (CMD_BENDP != 0) | (FX_LATE != 0)
; FX_TRIM: the effect table ends at FX_TOP, from FX_DATA, the highest effect a record or an FX
; row of the image sets.
.equ FX_TRIM 0
.equ FX_DATA 7
.equ FX_TRIMMED (FX_TRIM != 0) & ((VSKIP | FX_LATE | HAS_BEND) == 0)
; FX_NONE_FREE: the vibrato is the only effect routine and no record or FX row sets an effect
; above 1, so no entry the image reads is fx_none's (entries 2, 3, 5 and 6 hold it for effects
; nothing sets): the dispatch's jump takes its page from fx_1, and fx_none may lie in the next
; page, which spares the compact layout a command pad that only kept fx_none beside fx_4. Nor
; does a vibrato routine read the parameter in Y: chan.fx loads none.
.equ FX_NONE_FREE (FX_TRIMMED != 0) & (HAS_VIBFX != 0) & (FX_PORTA == 0) & (GLIDE == 0) & ((FX_CVIB | GLIDE_FUSED | GLIDE_FUSED2 | CMD_VIB) == 0) & (FX_DATA <= 1)
; FX_SEALED: v_fx is the player's alone (the compact export: no live poke sets it and no image
; swap carries it in). Without any effect routine nothing then reads it, so the fetch's stores of
; 0 to it (the hard restart's effect stop) are left out: FX_STOP is 0.
.equ FX_SEALED 0
.equ FX_STOP (FX_ANY != 0) | (FX_SEALED == 0)
; SEQ_ABS: 1 where the compact layout keeps every sequence in one page: v_pattptr holds the
; voice's position as its offset in that page (seqnext stores seq_lo into it) and fetch
; reads the page with abs,y, no pointer set up; the fetch leaves the position past its event
; and the tick finds the sequence's end by the 0 byte there. 2: the same code, in a build that
; only measures the code's length (the layout's trial builds, whose blob stands elsewhere and
; which never run). v_seqlo stays 0, but under PULSE_SKIP_SEQ the fetch keeps there the byte
; after its event, 0 where the sequence is done, for the pulse step's test.
.equ SEQ_ABS 0
; PITCH_FALL (bound for the compact export where some instrument starts no effect): with effect
; routines, the fetch check after the effect stands right after the wave walker's pitch row,
; which falls into it in place of its own copy (16 bytes less); the check's tick test serves
; that row only (the effects run on plain frames), 2 cycles on each effect's return. The jump
; and wait rows, the effect's dispatch and the register writes follow it. (Not with the
; arpeggio, whose code leaves the walker's first branch no reach past them.)
.equ PITCH_FALL 0
; GT_ONE (bound for the compact export): the one gate timer (not 0) every voice holds for the
; whole song: no note delay moves it, and every record's is it or 0 (the voice's default), as is
; every voice's default. The fetch checks compare the counter with it as an immediate.
.equ GT_ONE 0
; GT_NZ (bound for the compact export): no voice's gate timer is ever 0 (no default is 0, no
; note delay moves it), so no tick frame (counter 0) meets the gate-timer test: PITCH_FALL's
; check drops its tick test, and a tick frame's pitch row takes the test's branch to the pulse
; step, which is where the tick's own branch leads (_pl_go: PULSE_SKIP_TICK's test fails too).
.equ GT_NZ 0
; PST_NZ: under GT_NZ PULSE_SKIP_TICK's test at _pl_go (the counter against the gate timer)
; never holds: every way there is a branch on the counter's 0 (no fetch returns into it when
; FETCH_JMP or FETCH_LAST is 0), and no gate timer is 0. The test is left out.
.equ PST_NZ (GT_NZ != 0) & (RT_SKIP != 0) & ((FETCH_LAST == 0) | (FETCH_JMP != 0))
.equ PFALL (PITCH_FALL != 0) & (WT_ANY != 0) & (WT_PITCH != 0) & (VIB_OFFSET == 0) & (FX_ANY != 0) & (FX_ON_FETCH != 0) & (RT_SKIP != 0) & (FETCH_LAST != 0) & (FETCH_JMP != 0) & (ARP_TAB == 0)
; FETCH_NEAR: with no pulse step after the effect the register writes follow its fetch check,
; and only the sequences' prefix paths lie between them and the fetch: the check's last test
; branches to the fetch and falls into the writes (no jump). Not under PITCH_FALL, whose
; jump rows follow the check.
.equ FETCH_NEAR (FETCH_LAST != 0) & (FETCH_JMP != 0) & (PT_ANY == 0) & (PFALL == 0)
; LR_LATE: under PITCH_FALL with ramp rows the register writes follow the pulse step, which
; falls into them (its jump back saved, as under LR_AFTER below); the fetch check after the pitch
; row lies too far from them, so its branch for an event that goes on lands on the ramp's
; branch to them, which takes it with the zero flag clear (3 cycles more there).
.equ LR_LATE (PFALL != 0) & (PT_ANY != 0) & (PT_RAMP != 0)
; FETCH_LR (the compact export's size before speed: see the fetch), declared here for HR_TAIL.
.equ FETCH_LR 0
; HR_TAIL: the fetch of a note with a hard restart ends in its own copy of the position step
; and the register writes (see there), where nothing runs between the envelope and the gate-off.
; Only without effect routines: there the fetch frame (wave step, then fetch) is a voice's
; dearest plain frame, which the copy (29 bytes, 32 with the pointer form) makes 4 cycles
; cheaper for each note with a hard restart. Not under FETCH_LR: the compact export takes the
; bytes (the hard restart then ends in _f_gateoff's store and the shared position step).
.equ HR_TAIL (HR != 0) & (FETCH_LAST != 0) & (FETCH_JMP != 0) & (HR_PARK == 0) & (GOFF_LATE == 0) & (HR_HOLD == 0) & (NOHR_HOLD == 0) & (FX_ANY == 0) & (FETCH_LR == 0)
; WT_FALL: the fetch check after a pitch row would be the same instructions as the one after
; the effect (no effect routine, and the counter held in A from the tick test as under PL_HELD):
; the walker falls into the one after the effect, and its jump row sits after that check's jump.
.equ WT_FALL (WT_ANY != 0) & (WT_PITCH != 0) & (WT_COUNT == 0) & (VIB_OFFSET == 0) & (FX_ANY == 0) & (FX_ON_FETCH != 0) & (RT_SKIP != 0) & (LANES == 0) & (FETCH_LAST != 0) & (FETCH_JMP != 0) & (FETCH_NEAR == 0)
; The wave program's wait row and jump row, out of the waveform row's way: here under
; VIB_OFFSET, else after the pitch row's jump, so that play's last voice runs on into chan.
.if VIB_OFFSET & WT_ANY
.if WT_COUNT
_ch_wait:
  cmp v_wavetime,x
  beq _ch_waited
  inc v_wavetime,x
  jmp _ch_effect
.endif
_ch_jumprow:
  lda wtab_r,y              ; the next row is a jump: its target (0 stops)
  sta v_waveptr,x
.if WT_PITCH
  clc                       ; for the relative add, as on the path of a plain row
  bcc _ch_setpos            ; always
.else
  jmp _ch_effect            ; no pitch rows
.endif
.if WT_COUNT
_ch_waited:
  lda #0                    ; the wait counter restarts (it is 0 after any other row)
  sta v_wavetime,x
  beq _ch_apply
.endif
.endif
chan:
.if ARP_TAB
  ldy v_arpptr,x            ; (kept in Y for the step: chan.wave loads Y afresh)
  beq chan.wave
  dec v_arptime,x
  bpl chan.wave
  lda v_arpspd,x
  sta v_arptime,x
  iny
  lda atab-1,y
  cmp #$7f
  bne _ar_step
  lda atab,y
  tay
  lda atab-1,y
_ar_step:
  sta v_arpoff,x
  tya
  sta v_arpptr,x
  lda v_arpown,x
  cmp #$80
  bne chan.wave
  lda v_note,x              ; the arpeggio drives the pitch: note plus its offset
  clc
  adc v_arpoff,x
  and #$7f
  tay
  lda freq_lo,y
  sta v_freqlo,x
  lda freq_hi,y
  sta v_freqhi,x
.endif
chan.wave:
.if WT_ANY
.if LANES
  lda speed_counter
  cmp #$ff
  bne _ch_wavego
  lda v_rw,x
  and ms_now
  beq _ch_effect
_ch_wavego:
.endif
  ldy v_waveptr,x           ; (every path from _ch_effect loads A afresh)
  beq _ch_effect
  lda wtab_l-1,y
.if WT_WAIT
.if WT_PRE0
  beq _ch_apply             ; a row of wait 0 (left byte 0): only its pitch
.else
  cmp #$10
.if WT_DELAY
  bcc _ch_wait              ; a waveform row falls through
.else
  bcc _ch_apply             ; a row of wait 0: only its pitch
.endif
  sbc #$10                  ; carry is set
.endif
.else
.if WT_PRE == 0
  sec                       ; every row is a waveform row
  sbc #$10
.endif
.endif
  sta v_wave,x
_ch_apply:
  lda wtab_l,y
  cmp #$ff
  beq _ch_jumprow
  inc v_waveptr,x           ; Y is the pointer; the carry is clear: the byte was below $ff
.if WT_PITCH
_ch_setpos:
  lda wtab_r-1,y
.if WT_BARE
  beq _ch_effect
.endif
.if ARP_TAB
  sta v_arpown,x            ; only a relative-0 row ($80) leaves the pitch to the arpeggio
.endif
.if WT_REL
.if WT_ABS
  bpl _ch_pitch
.endif
.if ARP_TAB
  and #$7f
  bne _ch_reladd
  lda v_arpoff,x            ; a relative-0 row ($80): the arpeggio's offset
.endif
_ch_reladd:
  adc v_note,x              ; carry is clear: both paths to _ch_setpos clear it
  and #$7f                  ; (also drops a relative row's bit 7)
.if WAVE_ACC
.if WAVE_ACC_ROW
  cpy #ACC_ROW
  bcc _ch_pitch
.endif
  sta v_note,x
.endif
.endif
_ch_pitch:
  tay
  lda freq_lo,y
  sta v_freqlo,x
  lda freq_hi,y
  sta v_freqhi,x
.if (VIB_SF2 == 0) & (VIB_OFFSET == 0) & VIB_TIMED
  lda #0
  sta v_vibtime,x
.endif
.if FX4_TO_7
  lda v_fx,x
  cmp #4
  bne _ch_pitched
  lda #7
  sta v_fx,x
_ch_pitched:
.endif
.if PFALL
; A pitch set this frame: no effect, only the fetch check, which every effect ends in too.
pulse:
fx_done:
  lda speed_counter
.if GT_NZ == 0
  beq _pl_go                ; a tick frame (only this row's way: the effects run on plain frames)
.endif
_pl_due:
.if GT_ONE
  cmp #GT_ONE
.else
  cmp v_gt,x
.endif
  bne _pl_step              ; not the gate-timer frame
  lda v_dur,x
.if LR_LATE
  bne _pl_rampon            ; the gate-timer frame of an event that goes on: on to the writes
.else
  bne loadregs              ; the gate-timer frame of an event that goes on
.endif
  jmp fetch                 ; it ends in its own register writes
.endif
.if (VIB_OFFSET == 0) & (WT_FALL == 0) & (PFALL == 0)
; A pitch set this frame: no effect, only the fetch check.
.if FX_ON_FETCH
.if RT_SKIP
  lda speed_counter
  beq _pl_go                ; a tick frame: no fetch check
.if FETCH_LAST & FETCH_JMP
.if GT_ONE
  cmp #GT_ONE                ; _pl_due's test, here in line
.else
  cmp v_gt,x                ; _pl_due's test, here in line
.endif
  bne _pl_step
  lda v_dur,x
  bne loadregs
  jmp fetch
.else
  bne _pl_due
.endif
.else
  jmp pulse
.endif
.else
.if PCHECK_FAR
  jmp _ch_pcheck            ; out of line: the walker's first branch must reach past it
.else
  lda speed_counter
.if RT_SKIP
  beq pulse
.endif
.if GT_ONE
  cmp #GT_ONE
.else
  cmp v_gt,x
.endif
  bne pulse
  lda v_dur,x
  bne pulse
.if FETCH_JMP
  jmp fetch                 ; it ends in the register writes
.else
  jsr fetch
.if PULSE_ON_FETCH
  jmp pulse.pgo
.else
  jmp loadregs
.endif
.endif
.endif
.endif
; (every path above ends in a jump: the counter is not 0 at its bne)
.endif
.else
.if VIB_OFFSET == 0
  bne _ch_effect            ; no pitch rows: always, the pointer stays below 256
.endif
.endif
.if (VIB_OFFSET == 0) & (WT_FALL == 0)
_ch_jumprow:
  lda wtab_r,y              ; the next row is a jump: its target (0 stops)
  sta v_waveptr,x
.if WT_PITCH
  clc                       ; for the relative add, as on the path of a plain row
  bcc _ch_setpos            ; always
.else
.if WT_COUNT
  bcs _ch_effect            ; always: the equal compare set the carry
.endif
.endif
.endif
.if WT_COUNT & (VIB_OFFSET == 0)
_ch_waited:
  lda #0                    ; the wait counter restarts (it is 0 after any other row)
  sta v_wavetime,x
  beq _ch_apply
_ch_wait:
  cmp v_wavetime,x
  beq _ch_waited
  inc v_wavetime,x          ; a frame of the wait: on to the effect
.endif
.endif
_ch_effect:
.if RT_SKIP
  lda speed_counter
.if FX_ON_FETCH
  beq _pl_go                ; a tick frame: no effect and no fetch check
.else
  beq pulse
.endif
.endif
.if FX_ON_FETCH == 0
.if RT_SKIP == 0
  lda speed_counter
.endif
.if GT_ONE
  cmp #GT_ONE
.else
  cmp v_gt,x
.endif
  bne chan.fx
  lda v_dur,x
  bne chan.fx
.if FETCH_JMP
  jmp fetch                 ; it ends in the register writes
.else
  jsr fetch
.if PULSE_ON_FETCH
  jmp pulse.pgo
.else
  jmp loadregs
.endif
.endif
.endif
chan.fx:
.if FX_ANY == 0
; No effect routine: every effect is fx_none's jump to the pulse step, whatever v_fx holds, so
; the dispatch is left out and the voice goes on to the pulse step.
.if PCHECK_FAR & WT_ANY & WT_PITCH
  jmp pulse
.endif
.else
.if MULSPEED
.if (FX_ON_FETCH & RT_SKIP) == 0
  lda speed_counter         ; (else _ch_effect's load is still in A)
.endif
  cmp #$ff
  bne _ch_fxany
.if LANES & (MS_VIB == 0)
  jmp pulse                 ; an extra call runs no effect
.else
  lda v_fx,x                ; an extra call steps only a vibrato curve
  cmp #5
  bne pulse
.if LANES
  lda v_rv,x
  and ms_now
  beq pulse
.endif
.endif
_ch_fxany:
.endif
  ldy v_fx,x
.if FX_ON_FETCH & RT_SKIP
  beq _pl_due               ; A still holds the counter, which is not 0 here
.else
  beq pulse
.endif
  lda fxtbl,y
  sta play.fxj+1
.if FX_NONE_FREE == 0
  ldy v_param,x
.endif
play.fxj:
  jmp _fx_page              ; self-modified: the effect routine's low byte
.endif
.if PCHECK_FAR & WT_ANY & WT_PITCH
; The fetch check of a frame whose wave program set a pitch (the arpeggio's and the lanes' code
; make the walker too long to hold it).
_ch_pcheck:
  lda speed_counter
.if RT_SKIP
  beq pulse
.endif
.if GT_ONE
  cmp #GT_ONE
.else
  cmp v_gt,x
.endif
  bne pulse
  lda v_dur,x
  bne pulse
.if FETCH_JMP
  jmp fetch                 ; it ends in the register writes
.else
  jsr fetch
.if PULSE_ON_FETCH
  jmp pulse.pgo
.else
  jmp loadregs
.endif
.endif
.endif
; The pulse step (every effect ends here), then the registers. Under FX_ON_FETCH every way to
; _pl_step holds the counter in A (but PULSE_ON_FETCH's hold, unless the tick test reloads it).
.equ PL_COUNTER (FX_ON_FETCH != 0) & ((PULSE_ON_FETCH == 0) | (PULSE_SKIP_TICK != 0))
; PL_HELD: with no effect routine (nothing jumps to fx_done) and no lanes, every way into pulse
; under RT_SKIP comes from _ch_effect's tick test, which leaves the counter in A.
.equ PL_HELD (FX_ANY == 0) & (FX_ON_FETCH != 0) & (RT_SKIP != 0) & (LANES == 0)
; LR_AFTER: where the wave walker falls into the fetch check after the effect, the register
; writes stand after the pulse step, which falls into them (no jump back); the check's branch
; past the pulse step then reaches them (at most 116 bytes, 127 with PULSE_SKIP_SEQ's test).
.equ LR_AFTER (WT_FALL != 0) & (PT_ANY != 0)
.if PFALL == 0
pulse:
fx_done:
.endif
.if FX_ON_FETCH
.if PFALL == 0
.if PL_HELD == 0
  lda speed_counter          ; under RT_SKIP not 0: a tick frame's voices branch to _pl_go
.endif
_pl_due:
.if GT_ONE
  cmp #GT_ONE
.else
  cmp v_gt,x
.endif
  bne _pl_step              ; not the gate-timer frame: PULSE_SKIP_TICK's test is met
  lda v_dur,x
.endif
.if FETCH_LAST
.if PFALL == 0         ; (else the check stands after the walker's pitch row)
.if FETCH_NEAR
  beq fetch                 ; the fetch after the effect ends in its own register writes
.else
  bne loadregs              ; the gate-timer frame of an event that goes on
.if FETCH_JMP
  jmp fetch                 ; the fetch after the effect ends in its own register writes
.if WT_FALL
_ch_jumprow:
  lda wtab_r,y              ; the next row is a jump: its target (0 stops)
  sta v_waveptr,x
  clc                       ; for the relative add, as on the path of a plain row
  bcc _ch_setpos            ; always
.endif
.else
  jsr fetch                 ; the fetch after the effect, then the registers
.endif
.endif
.endif
.if PT_ANY == 0
_pl_go:                     ; no pulse programs: the pulse step is the register writes
_pl_step:
pulse.pgo:
.endif
.if (LR_AFTER == 0) & (LR_LATE == 0)
; Frequency, then control (control first under GATE_FIRST); the pulse step comes back here.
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
.endif
.else
  bne _pl_hold
.if FETCH_JMP
  jmp fetch                 ; it ends in the register writes
.else
  jsr fetch                 ; the fetch after the effect
.if PULSE_ON_FETCH
  jmp pulse.pgo
.else
  jmp loadregs
.endif
.endif
_pl_hold:
.if PULSE_ON_FETCH == 0
  jmp loadregs              ; the gate-timer frame of an event that goes on
.endif
.endif
.if PT_ANY | (FETCH_LAST == 0)
_pl_go:
.endif
.endif
.if PT_ANY
.if PULSE_SKIP_TICK & (PST_NZ == 0)
.if (FX_ON_FETCH == 0) | (RT_SKIP == 0) | (PULSE_ON_FETCH != 0)
  lda speed_counter
.endif
.if GT_ONE
  cmp #GT_ONE                ; (else A is the counter: only its branches on 0 reach _pl_go)
.else
  cmp v_gt,x                ; (else A is the counter: only its branches on 0 reach _pl_go)
.endif
  beq loadregs
.endif
_pl_step:
.if PULSE_SKIP_SEQ
.if PL_COUNTER
  tay                       ; A is the counter: its test
.else
  lda speed_counter
.endif
  bne _pl_seq
.if SEQ_ABS
  lda v_seqlo,x             ; the byte after the last event read: 0 where the sequence is done
.else
  lda v_pattptr,x
.endif
  ora v_dur,x
  beq loadregs              ; the sequence's last event on its last tick
_pl_seq:
.endif
.if LANES
.if (PL_COUNTER == 0) | PULSE_SKIP_SEQ
  lda speed_counter
.endif
  cmp #$ff
  bne pulse.pgo
  lda v_rp,x
  and ms_now
  beq loadregs
.endif
pulse.pgo:
  ldy v_pulseptr,x
  beq loadregs
.if PT_RAMP
  lda v_plleft,x            ; (0 throughout without ramp rows)
  bne _pl_ramp
.endif
  lda ptab-1,y
.if PT_RAMP
.if PT_SET
  bmi _pl_set
.endif
  sta v_plleft,x
_pl_ramp:
  lda v_pulselo,x
  clc
  adc ptab,y
  sta v_pulselo,x
  sta SID+2,x
  lda v_pulsehi,x
  adc ptab+1,y
  and #$0f
  sta v_pulsehi,x
  sta SID+3,x
  dec v_plleft,x
_pl_rampon:                 ; (LR_LATE: the fetch check's branch, the zero flag clear)
  bne loadregs
  iny
.if PT_SET
  bne _pl_row2              ; always: a row ends inside the table; the set row's two steps
.else
  iny
  iny
.endif
.endif
.if PT_SET
_pl_set:
  and #$0f
  sta v_pulsehi,x
  lda ptab,y
  sta v_pulselo,x
  sta SID+2,x
  lda v_pulsehi,x
  sta SID+3,x
_pl_row2:
  iny
  iny
.endif
_pl_next:
  lda ptab-1,y
.if PT_JUMP
  cmp #$7f
  bne _pl_notjump
  lda ptab,y                ; a jump: its target
.if PT_END
  bcs _pl_store             ; carry is set by the equal compare
.else
  tay                       ; (tya gives it back)
.endif
_pl_notjump:
.endif
.if PT_END
  eor #$ff
  beq _pl_store             ; the end: 0, stopped
.endif
  tya
_pl_store:
  sta v_pulseptr,x
.if LR_AFTER | LR_LATE
; Frequency, then control (control first under GATE_FIRST): the pulse step falls in here.
; (FETCH_LR's fetch joins them after their first load, _lr_one.)
loadregs:
.if GATE_FIRST
  lda v_wave,x
_lr_one:
  and v_gate,x
  sta SID+4,x
.endif
  lda v_freqlo,x
.if GATE_FIRST == 0
_lr_one:
.endif
  sta SID+0,x
  lda v_freqhi,x
  sta SID+1,x
.if GATE_FIRST == 0
  lda v_wave,x
  and v_gate,x
  sta SID+4,x
.endif
  rts
.else
.if FETCH_LAST
  jmp loadregs
.endif
.endif
.else
.if FETCH_LAST == 0
_pl_step:                   ; no pulse programs: the pulse step is the register writes
pulse.pgo:
.endif
.endif
.if FETCH_LAST == 0

; Frequency, then control (control first under GATE_FIRST).
loadregs:
.if CMD_BENDL
  lda v_blmode,x
  bne bl_regs
.endif
.if GATE_FIRST
  lda v_wave,x
  and v_gate,x
  sta SID+4,x
.endif
.if VIB_OFFSET
  lda v_freqlo,x
  clc
  adc v_viblo,x
  sta SID+0,x
  lda v_freqhi,x
  adc v_vibhi,x
  sta SID+1,x
.else
  lda v_freqlo,x
  sta SID+0,x
  lda v_freqhi,x
  sta SID+1,x
.endif
.if GATE_FIRST == 0
  lda v_wave,x
  and v_gate,x
  sta SID+4,x
.endif
  rts
.endif

.if CMD_BENDL
; A bend line's register write: in mode 2 the offset moves on plain frames; the frequency
; written is the frequency plus the offset.
bl_regs:
  cmp #2
  bne _bl_write
  lda speed_counter
  beq _bl_write
.if MULSPEED
  cmp #$ff
  beq _bl_write
.endif
  lda v_blofr,x
  clc
  adc v_blrfr,x
  sta v_blofr,x
  lda v_bllo,x
  adc v_blrlo,x
  sta v_bllo,x
  lda v_blhi,x
  adc v_blrhi,x
  sta v_blhi,x
  lda v_blclo,x
  bne _bl_countlo
  dec v_blchi,x
_bl_countlo:
  dec v_blclo,x
  lda v_blclo,x
  ora v_blchi,x
  bne _bl_write
  lda #0                    ; the line's end: exactly its target, held or done
  sta v_blofr,x
  lda v_bltlo,x
  sta v_bllo,x
  lda v_blthi,x
  sta v_blhi,x
  ora v_bllo,x
  beq _bl_mode
  lda #1
_bl_mode:
  sta v_blmode,x
_bl_write:
.if GATE_FIRST
  lda v_wave,x
  and v_gate,x
  sta SID+4,x
.endif
  lda v_freqlo,x
  clc
  adc v_bllo,x
.if VIB_OFFSET
  sta ZP                    ; the sum, then the vibrato's offset on it
  lda v_freqhi,x
  adc v_blhi,x
  sta ZP+1
  lda ZP
  clc
  adc v_viblo,x
  sta SID+0,x
  lda ZP+1
  adc v_vibhi,x
.else
  sta SID+0,x
  lda v_freqhi,x
  adc v_blhi,x
.endif
  sta SID+1,x
.if GATE_FIRST == 0
  lda v_wave,x
  and v_gate,x
  sta SID+4,x
.endif
  rts
.endif


.if NDL
; ---- note delay: v_ndl holds the count (bits 0-4), deferred (bit 6) and fetched (bit 7) ----
; On the reload frame: the hook disarms itself and counts.
ndl_hook:
  lda #$ad
  sta play.ndlh
; Counts every deferred delay down by one; re-points the plain-frame branch while one runs.
ndl_all:
  lda #0
  sta ndl_run
  ldx #0
  jsr ndl_count
  ldx #7
  jsr ndl_count
  ldx #14
  jsr ndl_count
  lda #play.plain - play.bplop - 2
  ldy ndl_run
  beq _na_branch
  lda #play.ndlp - play.bplop - 2
_na_branch:
  sta play.bplop+1
  rts
; One voice's delay: at its saved gate timer the fetch is due now; at 0 the note starts.
ndl_count:
  lda v_ndl,x
  and #$5f
  cmp #$41
  bcc _nc_done              ; not deferred, or already due
  dec v_ndl,x
  lda v_ndl,x
  and #$1f
  beq _nc_start
  sta ndl_run
  cmp v_ndlg,x
  bne _nc_done
  lda v_ndl,x
  bmi _nc_done              ; fetched already
  lda speed_counter
  sta v_gt,x
_nc_done:
  rts
_nc_start:
  lda #ndl_start & $ff
  ldy #ndl_start >> 8
  jmp ndl_patch
; The late start, in place of the voice's frame routine for one frame.
ndl_start:
  jsr ndl_restore
  lda v_ndlg,x
  sta v_gt,x
  lda speed_counter
  pha
  lda #0
  sta v_ndl,x
  sta speed_counter
  jsr _ct_held
  pla
  sta speed_counter
  rts
; The voice's plain-frame call back to chan.
ndl_restore:
  lda #chan & $ff
  ldy #chan >> 8
; Points voice X's plain-frame call at (A low, Y high).
ndl_patch:
  cpx #7
  beq _np_1
  bcs _np_2
  sta play.pc0+1
  sty play.pc0+2
  rts
_np_1:
  sta play.pc1+1
  sty play.pc1+2
  rts
_np_2:
  sta play.pc2+1
  sty play.pc2+2
  rts
.endif

; ---- sequences -------------------------------------------------------------------------------
; 1 where some axis reads a prefix from $b0 to $bf (the packer writes those bytes only then).
.equ B_PREFIX (INSTR_ESC != 0) | (GLIDE != 0) | (ACCENT != 0) | (KEYON != 0) | (HAS_FUSED != 0) | (NDL != 0) | ((CMDS != 0) & (CMD_ESC != 0))
; B_KNOWN (compact export): every byte from $b0 in the song's sequences is a command or a prefix
; this player reads, so the last test of the prefix chain past fetch needs no compare (its
; prefix is the one left) and no byte falls to the skip for unknown prefixes.
.equ B_KNOWN 0
; B_AFTn: some prefix test follows prefix $bn's in the chain (B_AFTE: the escape $bf's): else
; an unknown byte there is skipped (B_KNOWN 0), and a path that ends in the skip falls into it.
.equ B_AFT8 NDL != 0
.equ B_AFT6 (GLIDE_LAST != 0) | B_AFT8
.equ B_AFT5 (GLIDE_FUSED2 != 0) | B_AFT6
.equ B_AFT4 (GLIDE_FUSED != 0) | B_AFT5
.equ B_AFT3 (KEYON != 0) | B_AFT4
.equ B_AFT2 (ACCENT != 0) | B_AFT3
.equ B_AFT0 (GLIDE != 0) | B_AFT2
.equ B_AFTE (INSTR_ESC != 0) | B_AFT0
; the skip is reached: by an unknown prefix, or by the paths of $b1, $b3, $b4, $b7 and $b8 (the
; others end in their own reads)
.equ B_SKIP (B_KNOWN == 0) | ((GLIDE != 0) & (GLIDE_DEFAULT != 0)) | (ACCENT != 0) | (KEYON != 0) | (NDL != 0) | (GLIDE_LAST != 0)
; B_K4: under B_KNOWN the key-on is the only prefix from $b0 (no commands' escape): its path
; stands before fetch in place of the jump to the chain.
.equ B_K4 (B_KNOWN != 0) & (KEYON != 0) & (B_AFT4 == 0) & (INSTR_ESC == 0) & (GLIDE == 0) & (ACCENT == 0) & (((CMDS != 0) & (CMD_ESC != 0)) == 0)
; 0 where no event of the song's sequences ends in a key-off ($7f): fetch has no key-off path.
.equ SEQ_KEYOFF 1
; The compact export's byte order, bound where every sequence of the song holds it (the packer
; writes the commands, the instrument and the other prefixes before the duration, and only a
; key-on after it): DUR_LAST, the terminal follows every duration, so the fetch reads it with
; no test; INS_NEXT, a duration or the terminal follows every instrument prefix (and the
; escape's operand), so that the byte after one skips the prefixes' tests.
.equ DUR_LAST 0
.equ INS_NEXT 0
; INS_DUR (with INS_NEXT): a duration follows every instrument prefix, so the byte after one
; needs no test for a terminal. CMD_NEXT: a duration or the terminal follows every command
; prefix (and the escape's operand), so that the byte after one skips the prefixes' tests.
.equ INS_DUR 0
.equ CMD_NEXT 0
; INS_FALL (with INS_NEXT): the instrument prefix's code stands between the duration's test
; and the duration, so that an instrument falls through into the duration after it (a branch
; less) and a duration's test branches over it (a cycle more).
.equ INS_FALL INS_NEXT
; B_K2: as B_K4, for the glide $b2 (no default glide $b1), where the code before fetch stays
; short enough for its branches into fetch (no tie's path, the instrument's code in fetch, no
; routing's store). Under GLIDE_LAST the glide at the last speed $b8 is the other prefix there:
; it keeps v_newglide and reads no operand.
.equ B_K2 (B_KNOWN != 0) & (GLIDE != 0) & (GLIDE_DEFAULT == 0) & ((ACCENT | KEYON | GLIDE_FUSED | GLIDE_FUSED2 | NDL) == 0) & (INSTR_ESC == 0) & (((CMDS != 0) & (CMD_ESC != 0)) == 0) & (TIE == 0) & (INS_FALL != 0) & (INS_ROUTE == 0)
.assert (INS_DUR == 0) | INS_NEXT "INS_DUR wants INS_NEXT"
; NN_FALL: with the hard restart's own tail, no instrument without one (NOHR) and no key-off
; event, only init's fetches branch to _f_gateoff: it stands apart, and the no-note event's
; path falls into the position step in its place.
.equ NN_FALL (HR_TAIL != 0) & (NOHR == 0) & (SEQ_KEYOFF == 0)
; NN_STORE: without the transpose the terminal's byte is stored before its tests, so that a
; no-note event ($7e) leaves it in v_newnote and branches straight on to the position step.
.equ NN_STORE TRANSPOSE == 0
; NN_HIGH (the compact export, no transpose, no terminal 0 in the sequences): the key-off
; keeps the $7f that store left, and the tick takes every v_newnote from $7e on as no note,
; with no test for 0 (only a key-off or a terminal 0 stores one otherwise, and no live poke or
; image swap reaches a compact image's v_newnote).
.equ NN_HIGH 0
.assert (NN_HIGH == 0) | NN_STORE "NN_HIGH wants the terminal's store of NN_STORE"
; KO_FALL: with the transpose (the terminal's byte tested before its store) the key-off's gate-off
; falls into the no-note event's stores with its 0, in place of a path of its own.
.equ KO_FALL (NN_STORE == 0) & (SEQ_KEYOFF != 0) & (GATE_TICK == 0) & (NOHR_HOLD == 0) & (NN_FALL == 0)
; NT_NO7E (bound for the compact export with the transpose, where no note byte of a sequence
; plus any transpose of the lists, nor plus 0, comes to $7e): with KO_FALL, whose no-note event
; and key-off store 0, no fetch leaves $7e in v_newnote, so the tick's test for it goes (CT_NO7E).
.equ NT_NO7E 0
.assert (NT_NO7E == 0) | (TRANSPOSE != 0) "NT_NO7E is a law of the transposed notes"
.equ CT_NO7E (NT_NO7E != 0) & (KO_FALL != 0)
; KO_NEAR: where the key-off keeps the $7f that store left (NN_HIGH) and has no flags to clear,
; its path is the gate-off alone: the terminal's test branches to _f_gateoff itself.
.equ KO_NEAR (NN_HIGH != 0) & (SEQ_KEYOFF != 0) & (HAS_FLAGS == 0) & (GATE_TICK == 0) & (NOHR_HOLD == 0) & (NN_FALL == 0)
.equ SEQ_BASE streams & $ff00
.if CMDS
; A command prefix ($c0 on): row (byte & $3f) + 1, the carry set by the range test; in reach of
; the read, so that the next byte's test needs no jump.
_f_cmd:
  and #$3f
  adc #0
.if CMD2
  jmp f_setcmd
.else
_f_setcmd:
  sta v_newcmd,x
  iny
.if SEQ_ABS
  lda SEQ_BASE,y
.else
  lda (ZP),y
.endif
.if CMD_NEXT
  bmi _f_dur                ; a byte from $80 after a command is a duration here
.else
  bmi _f_high
.endif
  bpl _f_term
.endif
.endif
; The terminals that start no note (before fetch, so that a note's path falls through; under
; NN_FALL the no-note event's path stands in fetch).
.if NN_FALL == 0
.if NN_STORE
.if HAS_FLAGS
_f_nonote:
  lda #0                    ; no note takes the event's flags
  sta v_newflags,x
  jmp _f_done
.endif
.else
_f_nonote:
.if KO_FALL
; the no-note event and the key-off store v_newnote's 0 (no note at the tick, as $7e), so that
; the flags' 0 is the same load
  beq _f_nn                 ; $7e: no new note
  lda #$fe                  ; $7f: the note's gate-off, and no new note
  sta v_gate,x
_f_nn:
  lda #0
  sta v_newnote,x
.if HAS_FLAGS
  sta v_newflags,x          ; no note takes the event's flags
.endif
.else
.if SEQ_KEYOFF
  bne _f_keyoff
.endif
  sta v_newnote,x           ; $7e: no new note
.if HAS_FLAGS
  lda #0                    ; no note takes the event's flags
  sta v_newflags,x
.endif
.endif
  jmp _f_done
.endif
.endif
.if SEQ_KEYOFF & (KO_FALL == 0) & (KO_NEAR == 0)
_f_keyoff:
.if NN_HIGH
.if HAS_FLAGS
  lda #0                    ; (v_newnote keeps the $7f)
  sta v_newflags,x
.endif
.else
  lda #0
  sta v_newnote,x
.if HAS_FLAGS
  sta v_newflags,x
.endif
.endif
.if GATE_TICK | NOHR_HOLD
  lda #$fe
.if GATE_TICK
  sta v_newgate,x
.else
  sta v_gate,x
.endif
  jmp _f_done
.else
  jmp _f_gateoff            ; the note's gate-off store, then the position step
.endif
.endif

; An instrument prefix; the prefixes from $b0 on go on past fetch.
; Without the axes that read prefixes from $b0 to $bf the packer writes none of those bytes, so
; every prefix from $b0 on is a command (and without commands there is none): one test less.
.if INS_FALL == 0
_f_notdur:
.if B_PREFIX
  cmp #$b0
  bcs _f_high2j
.else
.if CMDS
  cmp #$c0
  bcs _f_cmd
.endif
.endif
  and #$0f
_f_instr:
  sta v_instr,x
.if INS_ROUTE
  lda #1
  sta v_newins,x
.endif
  iny                       ; the next byte read here: a loop back costs a jmp more
.if SEQ_ABS
  lda SEQ_BASE,y
.else
  lda (ZP),y
.endif
.if INS_NEXT
  bmi _f_dur                ; a byte from $80 after an instrument is a duration here
.else
  bmi _f_high
.endif
.if INS_DUR == 0
  bpl _f_term               ; (under INS_DUR the byte is a duration: the branch above is taken)
.endif
.endif
.if B_PREFIX
_f_high2j:
.if CMDS
  cmp #$c0
  bcs _f_cmd
.endif
.if B_K4
  lda #$ff                  ; the key-on, the one prefix from $b0 here: in place of the chain
.if GATE_TICK
  sta v_newgate,x
.else
  sta v_gate,x
.endif
  iny
  jmp _f_read
.else
.if B_K2
.if GLIDE_LAST
  cmp #$b8                  ; (carry set: $b8, the glide at the last speed)
.endif
  lda #$10                  ; the glide, the one prefix from $b0 here: in place of the chain
  sta v_newflags,x
  iny
.if GLIDE_LAST
  bcs _f_k2read             ; $b8: v_newglide keeps the last glide's speed
.endif
.if SEQ_ABS
  lda SEQ_BASE,y
.else
  lda (ZP),y
.endif
  sta v_newglide,x
  iny
_f_k2read:
  jmp _f_read
.else
  jmp _f_high2
.endif
.endif
.endif
.if TIE
; A tie's duration ($90 to $9f) also flags the event.
_f_tie:
  lda #$80
  sta v_newflags,x
  iny
  jmp _f_read
.endif

; Where every sequence lies in one page (streams up to streams_end), the pointer's high byte
; is that page's, an immediate in place of v_seqhi's load; a byte of padding after the fetch
; keeps the code's length, which the layout fixes before it places the sequences.
.equ SEQ_PAGE (streams >> 8) == ((streams_end - 1) >> 8)
.assert (SEQ_ABS != 1) | SEQ_PAGE "SEQ_ABS: the sequences lie in more than one page"
; FETCH_LR (the compact export, bound where it asks for size before speed): under FETCH_LAST,
; where the register writes stand after the pulse step (LR_AFTER, LR_LATE), the fetch's own
; copy of them is their first load and a jump to the rest: 16 bytes less (15 where do_cmds.y
; took the copy's rts as its own, DC_SHARE) for 3 cycles more a fetch. Its first load stays the
; instruction init patches.
.equ FETCH_LRJ (FETCH_LR != 0) & (FETCH_LAST != 0) & (FETCH_JMP != 0) & ((LR_AFTER | LR_LATE) != 0)
; DC_SHARE: with no $b0-$bf prefix code after it, the fetch's last rts is near enough to
; do_cmds.y to serve as its return (else do_cmds.y has an rts of its own before it).
.equ DC_SHARE (CMDS != 0) & (B_PREFIX == 0) & ((FETCH_JMP == 0) | (FETCH_LAST != 0)) & (FETCH_LRJ == 0)
; Decodes the event at the voice's sequence position into the v_new variables.
fetch:
.if SEQ_ABS == 0
  lda v_seqlo,x
  sta ZP
.if SEQ_PAGE
  lda #streams >> 8
.else
  lda v_seqhi,x
.endif
  sta ZP+1
.endif
; The flags are 0 here: the tick that takes a tied or glided note clears them, and so does a
; fetch whose event starts no note.
.if INS_ROUTE
  lda #0                    ; only the routing's reader needs it cleared
  sta v_newins,x
.endif
  ldy v_pattptr,x
_f_read:
.if SEQ_ABS
  lda SEQ_BASE,y
.else
  lda (ZP),y
.endif
  bpl _f_term
_f_high:
  cmp #$a0                  ; a duration falls through to the next byte; the rest wait above
.if INS_FALL
  bcc _f_dur
; an instrument falls through into the duration after it
.if B_PREFIX
  cmp #$b0
  bcs _f_high2j
.else
.if CMDS
  cmp #$c0
  bcs _f_cmd
.endif
.endif
  and #$0f
_f_instr:
  sta v_instr,x
.if INS_ROUTE
  lda #1
  sta v_newins,x
.endif
  iny
.if SEQ_ABS
  lda SEQ_BASE,y
.else
  lda (ZP),y
.endif
.if INS_DUR == 0
  bpl _f_term
.endif
.else
  bcs _f_notdur
.endif
_f_dur:
.if TIE
  cmp #$90                  ; $90 on: a tie's duration
.endif
  and #$0f
  sta v_newdur,x
.if TIE
  bcs _f_tie                ; (the and and the store keep the carry of the tie's test)
.endif
  iny
.if SEQ_ABS
  lda SEQ_BASE,y
.else
  lda (ZP),y
.endif
.if DUR_LAST == 0
  bmi _f_high
.endif
_f_term:
  cmp #$7e
.if NN_STORE
  sta v_newnote,x           ; (a no-note's byte too: the store keeps the compare's flags)
.if SEQ_KEYOFF
.if HAS_FLAGS
  beq _f_nonote             ; $7e
.else
  beq _f_done               ; $7e: no new note
.endif
.if KO_NEAR
  bcs _f_gateoff            ; $7f: the gate-off (v_newnote keeps the $7f)
.else
  bcs _f_keyoff             ; $7f
.endif
.else
.if HAS_FLAGS
  bcs _f_nonote
.else
  bcs _f_done               ; $7e: no new note
.endif
.endif
.else
  bcs _f_nonote
  adc v_trans,x             ; carry is clear
  sta v_newnote,x
.endif
.if HAS_FLAGS
  lda v_newflags,x
  bne _f_done               ; tied or glided: no gate-off, no hard restart
.endif
.if LEGATO_INS
  lda v_instr,x
  cmp #FIRSTLEGATO
  bcs _f_done
.endif
.if HR
.if NOHR
.if LEGATO_INS == 0
  lda v_instr,x             ; (under LEGATO_INS the legato test left it in A)
.endif
  cmp #FIRSTNOHR
  bcs _f_gateoff
.endif
; The effect stops with the hard restart (not under HR_PARK, which stops it with the rest, nor
; GOFF_LATE, which may leave it); its 0 is stored after whichever of the envelope bytes is 0.
; Under HR_KEEP_FX the effect runs on through the hard-restart frames up to the note's start,
; which sets its own (GoatTracker's slides go on until the new note).
.equ HR_FX (HR_PARK == 0) & (GOFF_LATE == 0) & (HR_HOLD == 0) & (FX_STOP != 0) & (HR_KEEP_FX == 0)
; init's fetches skip the hard restart: its first register store reads as a jmp _f_gateoff
; while init runs (init writes no voice register)
.if GATE_FIRST
  lda #HR_AD
_f_hr:
  sta SID+5,x               ; self-modified: a branch to _f_gateoff while init runs
.if HR_FX & (HR_AD == 0)
  sta v_fx,x
.endif
.if HR_SR != HR_AD
  lda #HR_SR                ; (an equal pair stores the byte A holds)
.endif
  sta SID+6,x
.if HR_FX & (HR_AD != 0) & (HR_SR == 0)
  sta v_fx,x
.endif
.else
  lda #HR_SR
.if HR_FX & (HR_SR == 0) & HR_ONE
  sta v_fx,x                ; (above the store under HR_ONE: init's skip then lands on _f_gateoff)
.endif
_f_hr:
  sta SID+6,x               ; self-modified: a branch to _f_gateoff while init runs
.if HR_FX & (HR_SR == 0) & (HR_ONE == 0)
  sta v_fx,x
.endif
.if HR_AD != HR_SR
  lda #HR_AD                ; (an equal pair stores the byte A holds)
.endif
  sta SID+5,x
.if HR_FX & (HR_SR != 0) & (HR_AD == 0)
  sta v_fx,x
.endif
.endif
.if HR_FX & (HR_SR != 0) & (HR_AD != 0)
  lda #0
  sta v_fx,x
.endif
; A is 0 here where the envelope byte stored last is
.equ HR_A0 ((GATE_FIRST == 0) & (HR_AD == 0)) | ((GATE_FIRST != 0) & (HR_SR == 0))
.if HR_HOLD & ((HR_PARK == 0) | (GOFF_LATE != 0))
.if HR_A0 == 0
  lda #0
.endif
  sta v_pulseptr,x          ; (else HR_PARK's clears below include it)
.endif
.if GOFF_LATE
  sty tmp
  ldy v_instr,x
  lda ins_gt,y
  ldy tmp
  and #$40
  beq _f_nogoff
  sta v_goff,x              ; parked later, at GOFF_FRAME
  lda speed_counter         ; (this frame's count: play's park test has passed it by)
  cmp #GOFF_FRAME + 1
  bcs _f_done               ; GOFF_FRAME is still to come
  jsr goff_park             ; this frame is it, or past it: park now
  jmp _f_done
_f_nogoff:
.endif
.if HR_PARK
.if (HR_A0 | GOFF_LATE) == 0
  lda #0                    ; (else A is 0: the envelope byte or the late gate-off's test)
.endif
  sta v_waveptr,x
  sta v_pulseptr,x
.if FX_STOP
  sta v_fx,x
.endif
  lda #$08                  ; test bit, gate off: the voice parks until its note
  sta v_wave,x
  bne _f_done               ; always
.else
.if (HR_FX == 0) & FX_STOP & (HR_KEEP_FX == 0)
.if GOFF_LATE | HR_HOLD
  sta v_fx,x                ; A is 0: the late gate-off's test or the pulse stop left it
.else
  lda #0
  sta v_fx,x
.endif
.endif
.endif
.if HR_TAIL
; The hard restart's own tail: the position step and the register writes with the gate-off
; stored last, so that the control byte is the waveform and $fe, the gate's load saved (init's
; fetches branch past it to _f_gateoff, on into the tail whose first byte init makes an rts).
  iny
.if SEQ_ABS
.if PULSE_SKIP_SEQ
  lda SEQ_BASE,y            ; the byte after the event, for the pulse step's test
  sta v_seqlo,x
.endif
  tya
.else
  lda (ZP),y
  beq _f_hpos               ; the sequence is done: position 0
  tya
_f_hpos:
.endif
  sta v_pattptr,x
.if GATE_FIRST == 0
  lda v_freqlo,x
  sta SID+0,x
  lda v_freqhi,x
  sta SID+1,x
.endif
  lda #$fe
  sta v_gate,x
  and v_wave,x
  sta SID+4,x
.if GATE_FIRST
  lda v_freqlo,x
  sta SID+0,x
  lda v_freqhi,x
  sta SID+1,x
.endif
  rts
.endif
.endif
.if NN_FALL
; The no-note event ($7e, the only terminal without a note here) falls into the position step:
; the hard restart's path ends in its own tail, and _f_gateoff (init's fetches alone) stands
; after the register writes.
.if NN_STORE
.if HAS_FLAGS
_f_nonote:
  lda #0                    ; no note takes the event's flags
  sta v_newflags,x
.endif
.else
_f_nonote:
  sta v_newnote,x           ; $7e: no new note
.if HAS_FLAGS
  lda #0                    ; no note takes the event's flags
  sta v_newflags,x
.endif
.endif
.else
_f_gateoff:
.if NOHR_HOLD
.if ARP_WALK
  sty tmp
  ldy v_snd,x
  lda ins_gt,y
  ldy tmp
  and #$40
  bne _f_walk
.endif
  lda #0
  sta v_pulseptr,x
_f_walk:
.endif
  lda #$fe
  sta v_gate,x              ; a note falls through to the position step
.endif
_f_done:
  iny
.if SEQ_ABS
.if PULSE_SKIP_SEQ
  lda SEQ_BASE,y            ; the byte after the event, for the pulse step's test
  sta v_seqlo,x
.endif
  tya                       ; (the tick tests the byte there for the sequence's end)
.else
  lda (ZP),y
  beq _f_pos                ; the sequence is done: position 0
  tya
_f_pos:
.endif
  sta v_pattptr,x
.if FETCH_JMP
.if FETCH_LAST
; the register writes of loadregs, here in line (self-modified: an rts while init fetches)
_f_ret:
.if FETCH_LRJ
.if GATE_FIRST
  lda v_wave,x
.else
  lda v_freqlo,x
.endif
  jmp _lr_one
.else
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
.if DC_SHARE
_dc_done:                   ; (do_cmds.y's return with no command row)
.endif
  rts
.endif
.if NN_FALL
_f_gateoff:                 ; (init's fetches: the hard restart's skip)
  lda #$fe
  sta v_gate,x
  bne _f_done               ; always ($fe)
.endif
.else
_f_ret:
  jmp loadregs              ; self-modified: an rts while init fetches
.endif
.else
.if DC_SHARE
_dc_done:                   ; (do_cmds.y's return with no command row)
.endif
  rts
.endif
.if SEQ_PAGE & (SEQ_ABS == 0)
.res 1                      ; the byte the immediate saved
.endif
.if B_PREFIX & (B_K4 == 0) & (B_K2 == 0)
; The prefixes $b0 to $bf (the commands branch off before the jump here).
_f_high2:
.if CMDS
.if CMD_ESC
.if B_AFTE | (B_KNOWN == 0)
  cmp #$bf
  bne _f_notesc
.endif
  iny
.if SEQ_ABS
  lda SEQ_BASE,y
.else
  lda (ZP),y
.endif
.if CMD2
  jmp f_setcmd
.else
  jmp _f_setcmd             ; the row's store and the next byte's read
.endif
_f_notesc:
.endif
.endif
_f_prefix:
.if INSTR_ESC
.if B_AFT0 | (B_KNOWN == 0)
  cmp #$b0
  bne _f_p1
.endif
  iny
.if SEQ_ABS
  lda SEQ_BASE,y
.else
  lda (ZP),y
.endif
  jmp _f_instr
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
  bne _f_skip               ; always
_f_p2:
.endif
.if B_AFT2 | (B_KNOWN == 0)
  cmp #$b2
  bne _f_p3
.endif
  lda #$10
_f_glide:
  sta v_newflags,x
  iny
.if SEQ_ABS
  lda SEQ_BASE,y
.else
  lda (ZP),y
.endif
  sta v_newglide,x
  iny
  jmp _f_read
_f_p3:
.endif
.if ACCENT
.if B_AFT3 | (B_KNOWN == 0)
  cmp #$b3
  bne _f_p4
.endif
  iny
.if SEQ_ABS
  lda SEQ_BASE,y
.else
  lda (ZP),y
.endif
  and #$f0
  ora #$01                  ; bit 0 marks an accent, so a sustain of 0 still counts
  sta v_newacc,x
.if B_AFT3
  bne _f_skip               ; always
.endif
_f_p4:
.endif
.if KEYON
.if B_AFT4 | (B_KNOWN == 0)
  cmp #$b4
  bne _f_p5
.endif
  lda #$ff
.if GATE_TICK
  sta v_newgate,x
.else
  sta v_gate,x
.endif
.if B_AFT4
  bne _f_skip               ; always
.endif
_f_p5:
.endif
.if GLIDE_FUSED
.if B_AFT5 | (B_KNOWN == 0)
  cmp #$b5
  bne _f_p6
.endif
  lda #$30
.if GLIDE
  bne _f_glide              ; always
.else
_f_glide:
  sta v_newflags,x
  iny
.if SEQ_ABS
  lda SEQ_BASE,y
.else
  lda (ZP),y
.endif
  sta v_newglide,x
  iny
  jmp _f_read
.endif
_f_p6:
.endif
.if GLIDE_FUSED2
.if B_AFT6 | (B_KNOWN == 0)
  cmp #$b6
  bne _f_p7
.endif
  lda #$70
.if GLIDE | GLIDE_FUSED
  bne _f_glide              ; always: the glide prefixes share the store of flags and speed
.else
  sta v_newflags,x
  iny
.if SEQ_ABS
  lda SEQ_BASE,y
.else
  lda (ZP),y
.endif
  sta v_newglide,x
  iny
  jmp _f_read
.endif
_f_p7:
.endif
.if GLIDE_LAST
; The glide at the speed the voice's last glide prefix stored: v_newglide keeps it (the packer
; writes $b8 only after a $b2 of that speed in the same sequence).
.if B_AFT8 | (B_KNOWN == 0)
  cmp #$b8
  bne _f_p8l
.endif
  lda #$10
  sta v_newflags,x
.if B_AFT8
  bne _f_skip               ; always
.endif
_f_p8l:
.endif
.if NDL
.if B_KNOWN == 0
  cmp #$b7
  bne _f_p8
.endif
  lda v_ndl,x
  bne _f_ndl_again
  iny
.if SEQ_ABS
  lda SEQ_BASE,y
.else
  lda (ZP),y
.endif
  and #$1f
  beq _f_ndl_none
  sta v_ndl,x               ; the first fetch: hold the event, move the fetch d frames on
  lda v_gt,x
  sta v_ndlg,x
  sec
  sbc v_ndl,x
  beq _f_ndl_hold
  bcc _f_ndl_hold
  sta v_gt,x
_f_ndl_hold:
  lda #0
  sta v_newcmd,x
.if CMD2
  sta v_newcmd2,x
.endif
  rts
_f_ndl_again:
  ora #$80                  ; the second fetch decodes the rest
  sta v_ndl,x
  iny                       ; and the skip below steps past the delay byte
_f_p8:
.endif
_f_ndl_none:
.if B_SKIP
_f_skip:
  iny                       ; a prefix this player does not know: skipped (and the prefixes
  jmp _f_read               ; above that take no byte after them end here)
.endif
.endif


.if CMDS
.if CMD2
; Stores a command row (A) in the event's first free command slot and reads the event on (a
; jump from the decoder, not a call: the fetch spends no jsr and rts on each command byte).
f_setcmd:
  pha
  lda v_newcmd,x
  beq _fs_first
  pla
  sta v_newcmd2,x
  iny
  jmp _f_read
_fs_first:
  pla
  sta v_newcmd,x
  iny
  jmp _f_read
.endif

; DC_GUARDED: with one command row an event and the SF2 envelope order for every instrument,
; each caller tests v_newcmd before its call, so do_cmds.y needs no test of its own.
.equ DC_GUARDED (CMD2 == 0) & (ADSR_SF2 != 0) & (NOHR == 0)
.if (DC_SHARE == 0) & (DC_GUARDED == 0)
_dc_done:
  rts
.endif
; Runs the event's command rows in prefix order and clears them; the last one falls into
; apply_cmd, whose routine returns to the caller. Y holds v_newcmd, loaded by the caller (Z set
; from it).
do_cmds.y:
.if CMD2
  beq _dc_second
  lda #0
  sta v_newcmd,x
  jsr apply_cmd
_dc_second:
  ldy v_newcmd2,x
  beq _dc_done
  lda #0
  sta v_newcmd2,x
.else
.if DC_GUARDED == 0
  beq _dc_done
.endif
  lda #0
  sta v_newcmd,x
.endif

; Runs command row Y for voice X.
apply_cmd:
  lda cmd_lo,y
  sta _ac_jump+1
  lda cmd_hi,y
  sta _ac_jump+2
_ac_jump:
  jmp cmd_end               ; self-modified: the row's routine
.endif

; (after the sequences, so that no subroutine stands between the register writes and the
; fetch that FETCH_NEAR's branch reaches)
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

.if GOFF_LATE
; The late gate-off: the voice parks on the test bit with its programs and effect stopped.
goff_park:
  lda v_goff,x
  beq _gp_done
  lda #$08
  sta v_wave,x
  lda #0
  sta v_waveptr,x
  sta v_pulseptr,x
  sta v_fx,x
  sta v_goff,x
_gp_done:
  rts
.endif

; ---- the voice on a tick frame ------------------------------------------------------------
; SEQ_HI_N (compact export, sequences in more than one page, in number order in the blob): the
; compares seqnext's page takes; SEQ_HI_K: the layout then left seq_hi out, sequence y's page
; being SEQ_H0 + (y >= SEQ_K1) + (y >= SEQ_K2). The code's length follows SEQ_HI_N alone (the
; layout fixes it before it places the sequences): without SEQ_HI_K the compares' bytes pad.
.equ SEQ_HI_N 0
.equ SEQ_HI_K 0
.equ SEQ_H0 0
.equ SEQ_K1 0
.equ SEQ_K2 0
; An instrument column whose byte is the same for every record of the song: the note start
; loads that byte as an immediate. Each is $100 plus the byte, 0 where the column is read.
.equ INS_GT_K 0
.equ INS_FX_K 0
.equ INS_VPARAM_K 0
.equ INS_VDELAY_K 0
.equ INS_VDEPTH_K 0
.equ INS_FW_K 0
.equ INS_PULSE_K 0
.equ INS_WAVE_K 0
; the gate timer of every note start where its column is one byte (0: the song's default)
.if GT_BITS
.equ GT_KV INS_GT_K & $3f
.else
.equ GT_KV INS_GT_K & $ff
.endif
; GT_SAME: every note start would store the gate timer init stored (the song's default, or one
; byte that is every voice's default too), and nothing else stores one (no note delay): the note
; start leaves v_gt as it is.
.equ GT_SAME (INS_GT_K != 0) & (NDL == 0) & ((GT_KV == 0) | ((GT_KV == G_V0) & (GT_KV == G_V1) & (GT_KV == G_V2)))
; Where nothing long sits between the tick's entry and the note start, the default gate
; timer's load waits above the tick code, in branch range.
; So does the flagged note's jump, so that a note falls through the tick's tests.
.equ GT_UP (NDL | MULSPEED | CLASS | INS_ROUTE | CMD_BENDL) == 0
; Else, with the flags, both wait after the tick's tests, unless the routing and the bend lines
; both sit between.
.equ GT_NEAR HAS_FLAGS & (GT_UP == 0) & ((INS_ROUTE & CMD_BENDL) == 0)
; OL_T1 (bound for the compact export, whose lists no live poke reads): every sequence number
; is below OL_N and every transpose, plus OL_BIAS (mod 256), falls in OL_N..$fd, so that a
; transpose is that one byte in place of the pair $fe, value; $ff stays the jump. Above OL_N, a
; byte other than $ff is a transpose: after the compare with $ff the carry is clear, and one add
; of OL_ADD takes the bias off.
.equ OL_T1 0
.equ OL_N $fe
.equ OL_BIAS 0
.equ OL_ADD ($100 - OL_BIAS) & $ff
.assert (OL_T1 == 0) | (TRANSPOSE != 0) "OL_T1 is a form of the transpose entries"
; OL_TSEQ (bound with OL_T1 where every transpose in the lists is followed by a sequence
; number): under OL_FLAT seqnext reads the sequence after a transpose at once, in place of a
; second pass through its step (20 cycles less a transpose, in 3 bytes more).
.equ OL_TSEQ 0
.assert (OL_TSEQ == 0) | (OL_T1 != 0) "OL_TSEQ is a form of the one-byte transposes"
; OL_SEQ0 (bound with OL_LOOP0 and OL_TSEQ where every list's first entry is a sequence):
; under OL_FLAT the loop to the start reads that sequence at once, through OL_TSEQ's read, in
; place of a pass through seqnext's step (11 cycles less a loop, in 6 bytes more).
.equ OL_SEQ0 0
.assert (OL_SEQ0 == 0) | (OL_LOOP0 != 0) "OL_SEQ0 is a form of the loop to the start"
.assert (OL_SEQ0 == 0) | (OL_TSEQ != 0) "OL_SEQ0 reads the sequence through OL_TSEQ's read"
; OL_LOOP0 (its default stands before OL_FLAT, which reads it): each list ends in $ff alone, the
; jump to position 0, whose target the jump loads as an immediate.
; seqnext's transpose and jump entries: each moves the position on and reads again.
; OL_TS: OL_TSEQ in force. Its transpose and jump reads stand in seqnext, between _ct_nonote and
; the note tests' branches back to it: only where those still reach over them. OL_TS_LEN is at
; least the bytes from _ct_nonote to the end of the last of those branches (asserted there): the
; sequence's page at its longest (two compares), so that the code's length does not turn on
; where the blob lies.
.equ OL_TS_SEQHI (SEQ_ABS == 0) * 13
.equ OL_TS_JUMP (OL_SEQ0 != 0) * 10 + (OL_SEQ0 == 0) * ((OL_LOOP0 != 0) * 4 + (OL_LOOP0 == 0) * 5)
.equ OL_TS_LEN (GATE_TICK != 0) * 11 + (CMDS != 0) * (3 + (CMD2 != 0) * 3 + (CMD2 == 0) * 5) + 3 + 5 + (SEQ_ABS != 0) * 6 + (SEQ_ABS == 0) * 3 + 2 + 16 + 2 + 6 + OL_TS_JUMP + 11 + 7 + OL_TS_SEQHI + 9 + (NN_HIGH == 0) * 2 + (CT_NO7E == 0) * 2 + (HAS_FLAGS & (GT_UP == 0)) * 2 + (CT_NO7E == 0) * 2
.equ OL_TS OL_FLAT & TRANSPOSE & OL_T1 & OL_TSEQ & (NDL == 0) & (OL_TS_LEN <= 128)
.if OL_FLAT & TRANSPOSE
.if OL_T1
; seqnext's read leaves the position past the entry, Y past it in the lists (a jump's operand is
; ol0,y) and the carry set. A transpose reads on from seqnext's start, a jump at its target
; through seqnext's step (from its clc), which adds 1 (each 2 cycles more than its pair form's, in a byte less
; of code and a byte less a transpose in the lists). Under OL_TS both are read in seqnext itself.
.if OL_TS == 0
_sn_special:
  cmp #$ff
  beq _sn_jump
  adc #OL_ADD               ; carry clear: the transpose's value
  sta v_trans,x
  jmp seqnext
.endif
.else
; Where the lists hold transpose pairs, seqnext's read leaves the position past the entry and Y
; past it in the lists, so that the entry's operand is ol0,y, and the carry set. A jump goes on
; at its target (from the step's clc), a pair past its operand: each through seqnext's own step,
; which adds 1 and the carry (a pair costs a cycle less than a read of its own, a jump 11 more, in 19 bytes fewer).
_sn_special:
  bne _sn_jump
  lda ol0,y
  sta v_trans,x
  lda v_olpos,x             ; (the step adds 2 with the carry: past the entry after the operand)
  bcs _sn_pos               ; always
.endif
.if OL_TS == 0
_sn_jump:
.if OL_LOOP0
  lda #0                    ; the loop target: the list's start
.else
  lda ol0,y                 ; the loop target, a position
.endif
  bcs _sn_step              ; always: the carry is set, and the step clears it
.endif
.else
.if OL_FLAT
; Lists of sequences and jumps alone: a jump sets the position past the entry read next, as its
; step would (the carry is set here); a sequence there goes on at once, another jump is read
; again from its own position (a loop 11 cycles cheaper than through seqnext's step).
; Under NDL, whose delay test sits in the tick, the read waits above, in seqnext's branch range.
.if NDL
_sn_pos:
  sta v_olpos,x
  adc v_oloff,x             ; carry clear: the lists span at most 256 bytes
  tay
  lda ol0-1,y
  cmp #$fe
  bcc _sn_seq
  dec v_olpos,x
  jmp seqnext
.endif
_sn_special:
_sn_jump:
.if OL_LOOP0
  lda #1                    ; past the list's start, the loop target
  clc
.else
  lda ol0+1,y               ; the loop target, a position
  adc #0                    ; past it
.endif
.if NDL
  bcc _sn_pos               ; always
.else
_sn_pos:
  sta v_olpos,x
  adc v_oloff,x             ; carry clear: the lists span at most 256 bytes
  tay
  lda ol0-1,y
  cmp #$fe
  bcc _sn_seq
  dec v_olpos,x
  jmp seqnext
.endif
.else
_sn_special:
.if TRANSPOSE
.if OL_T1
  cmp #$ff
  beq _sn_jump
  adc #OL_ADD               ; carry clear: the transpose's value
.else
  bne _sn_jump
  iny
  lda (ZP),y
.endif
  sta v_trans,x
  iny
  bne _sn_pos               ; always: the list is at most 255 bytes
.endif
_sn_jump:
.if OL_LOOP0
  ldy #0                    ; the loop target: the list's start
.else
  iny
  lda (ZP),y
  tay
.endif
_sn_pos:
  tya
  sta v_olpos,x
  jmp _sn_read
.endif
.endif
; Where a glide is the only flagged note, of the short form, and no gate move sits in the
; event's tail, the glide waits here too and runs on into that tail (in the branch range of
; the note's tests and of the default gate timer's).
.equ GLIDE_UP GT_UP & (GLIDE != 0) & (TIE == 0) & (HAS_FUSED == 0) & (GATE_TICK == 0) & (GLIDE_DEFAULT == 0) & (VIB_OFFSET == 0)
.if GT_UP
.if INS_GT_K == 0
; The instrument leaves the gate timer to the song's default (out of the note's way).
_ns_gtdef:
  lda v_gdef,x
  jmp _ns_gt
.endif
.if GLIDE_UP
; A glided note (A the note).
_ct_flagged:
  sta v_note,x
  lda #0                    ; the flags are taken
  sta v_newflags,x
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
.if FX_VIB & (VIB_SF2 == 0) & (VIB_OFFSET == 0)
.if INS_VDELAY_K
  lda #INS_VDELAY_K & $ff
.else
  ldy v_snd,x
  lda ins_vdelay,y
.endif
  sta v_vibdelay,x
.endif
.else
.if HAS_FLAGS
_ct_flagged:
  jmp _ct_tieglide          ; out of the plain note's way, past chan_tick.plain
.endif
.endif
.endif
; An event without a note: its gate and commands, then the voice's frame.
_ct_nonote:
.if GATE_TICK
  lda v_newgate,x
  sta v_gatepend,x
  lda #0
  sta v_newgate,x
.endif
.if CMDS
  ldy v_newcmd,x
.if CMD2
  jsr do_cmds.y
.else
  beq _ct_nocmd
  jsr do_cmds.y
_ct_nocmd:
.endif
.endif
_ct_chan:
  jmp chan
chan_tick:
  dec v_dur,x
  bpl _ct_chan              ; a voice whose event ends falls through to its next one
_ct_next:
.if NDL
  lda v_ndl,x
  and #$1f
  beq _ct_held
  lda v_ndl,x               ; a delayed note: held past its tick
  ora #$40
  sta v_ndl,x
  lda #0
  sta v_dur,x
  lda #$20                  ; arm the reload hook (jsr)
  sta play.ndlh
  lda v_ndl,x
  bmi _ct_defer
  and #$1f
  cmp v_ndlg,x
  bne _ct_defer
  jsr fetch                 ; the delay equals the gate timer: the fetch is due now
_ct_defer:
  jmp chan
_ct_held:
.endif
.if SEQ_ABS
  ldy v_pattptr,x
  lda SEQ_BASE,y            ; the byte after the event: 0 where the sequence is done
.else
  lda v_pattptr,x
.endif
  bne _ct_seq
; Reads the voice's order list up to its next sequence and starts that sequence; the tick runs
; on into its event, init calls it with _ct_seq patched to an rts.
seqnext:
.if OL_FLAT & TRANSPOSE
  lda v_olpos,x
_sn_step:
  clc
_sn_pos:
  adc #1                    ; the position past the entry read
  sta v_olpos,x
  adc v_oloff,x             ; carry clear: the lists span at most 256 bytes, and the last
  tay                       ; entry read is at most the 255th (a jump's operand follows it)
  lda ol0-1,y
.else
.if OL_FLAT
  lda v_olpos,x
  clc
  adc v_oloff,x
  tay
  lda ol0,y
.else
  lda v_ollo,x
  sta ZP
  lda v_olhi,x
  sta ZP+1
  ldy v_olpos,x
_sn_read:
  lda (ZP),y
.endif
.endif
  cmp #OL_N                 ; $fe, or under OL_T1 the first byte above the sequences
.if OL_TS
  bcc _sn_seq
  cmp #$ff
  bne _sn_trans
.if OL_SEQ0
  ldy v_oloff,x             ; the jump: the list's start, a sequence
  lda #1
  sta v_olpos,x             ; the position past it
  bne _sn_tseq              ; always
.else
.if OL_LOOP0
  lda #0                    ; the jump: the loop target, the list's start
.else
  lda ol0,y                 ; the jump: the loop target, a position
.endif
  bcs _sn_step              ; always: the carry is set, and the step clears it
.endif
_sn_trans:
  adc #OL_ADD               ; carry clear: the transpose's value
  sta v_trans,x
  inc v_olpos,x             ; the sequence after it: the position goes past that too
_sn_tseq:
  lda ol0,y
.else
  bcs _sn_special
.endif
.if (OL_FLAT & TRANSPOSE) == 0
  inc v_olpos,x             ; Y is the position: the list goes on after the entry
.endif
_sn_seq:
  tay
  lda seq_lo,y
.if SEQ_ABS
  sta v_pattptr,x           ; the sequence's first event, as its offset in the page
.else
  sta v_seqlo,x             ; the pattern pointer is 0 already: both callers come only then
.if SEQ_PAGE == 0
.if SEQ_HI_K
; (the live player's seek reads the bounds from these operands)
seqnext.hik1:
  cpy #SEQ_K1               ; the page from the number: carry set from the second page's first
seqnext.hih0:
  lda #SEQ_H0
  adc #0
.if SEQ_HI_N > 1
seqnext.hik2:
  cpy #SEQ_K2               ; (H0 + 1 leaves the carry clear)
  adc #0
.endif
.else
  lda seq_hi,y              ; (under SEQ_PAGE the fetch takes the page as an immediate, the
.endif                      ; blob holds no seq_hi, and v_seqhi stays 0)
  sta v_seqhi,x
.endif
.endif
; The note tests' branches back to _ct_nonote reach over seqnext. Where one would not (a note
; delay's hold, the gate and command takes and the sequences' page read from the number, say),
; it is a jump: judged with seqnext's page read at its longest (CT_SEQ_SLACK, the bytes that form
; would add to this one), so that the code's length does not turn on where the blob lies.
.equ CT_SEQ_SLACK (SEQ_ABS == 0) * (13 - (SEQ_PAGE == 0) * ((SEQ_HI_K != 0) * (9 + (SEQ_HI_N > 1) * 4) + (SEQ_HI_K == 0) * 6))
_ct_seq:
  lda v_newdur,x            ; self-modified: an rts while init runs seqnext
  sta v_dur,x
  lda v_newnote,x
.if NN_HIGH == 0
_ct_far0:
.if (_ct_far0 + 2 - _ct_nonote + CT_SEQ_SLACK) > 128
  bne _ct_near0
  jmp _ct_nonote
_ct_near0:
.else
  beq _ct_nonote
.endif
.endif
.if CT_NO7E == 0
  cmp #$7e
.endif
.if HAS_FLAGS & (GT_UP == 0)
.if NN_HIGH
  bcc _ct_note
_ct_far1:
.if (_ct_far1 + 2 - _ct_nonote + CT_SEQ_SLACK) > 128
  jmp _ct_nonote
.else
  bcs _ct_nonote            ; always
.endif
.else
  bne _ct_note              ; (always under CT_NO7E: 0 took the branch above)
.if CT_NO7E == 0
_ct_far2:
.if (_ct_far2 + 2 - _ct_nonote + CT_SEQ_SLACK) > 128
  jmp _ct_nonote
.else
  beq _ct_nonote            ; always
.endif
.endif
.endif
_ct_tests_end:
_ct_flagged:
  jmp _ct_tieglide          ; out of the plain note's way, past chan_tick.plain
.if GT_NEAR & (INS_GT_K == 0)
; The instrument leaves the gate timer to the song's default (out of the note's way).
_ns_gtdef:
  lda v_gdef,x
  jmp _ns_gt
.endif
.else
.if NN_HIGH
_ct_far3:
.if (_ct_far3 + 2 - _ct_nonote + CT_SEQ_SLACK) > 128
  bcc _ct_tests_end
  jmp _ct_nonote
.else
  bcs _ct_nonote            ; a note falls through: the common case on a tick
.endif
.else
.if CT_NO7E == 0
_ct_far4:
.if (_ct_far4 + 2 - _ct_nonote + CT_SEQ_SLACK) > 128
  bne _ct_tests_end
  jmp _ct_nonote
.else
  beq _ct_nonote            ; a note falls through: the common case on a tick
.endif
.endif
.endif
_ct_tests_end:
.endif
.assert (OL_TS == 0) | ((_ct_tests_end - _ct_nonote) <= OL_TS_LEN) "OL_TS_LEN counts the bytes from _ct_nonote to the note tests' last branch"
_ct_note:
.if INS_ROUTE
  ldy v_newins,x
  beq _ct_noroute
  ldy v_newflags,x
  cpy #$80
  beq _ct_noroute
  pha
  ldy v_instr,x
  lda ins_gt,y
  bmi _ct_route_on
  lda vbit,x
  eor #$ff
  and flt_rout
  jmp _ct_route
_ct_route_on:
  lda vbit,x
  ora flt_rout
_ct_route:
  sta flt_rout
  ora flt_last
  sta play.fctl+1
  pla
_ct_noroute:
.endif
.if CMD_BENDL
  ldy v_blmode,x
  beq _ct_nobl
  pha                       ; a bend line's offset folds into the frequency and ends
  lda v_freqlo,x
  clc
  adc v_bllo,x
  sta v_freqlo,x
  lda v_freqhi,x
  adc v_blhi,x
  sta v_freqhi,x
  lda #0
  sta v_blmode,x
  pla
_ct_nobl:
.endif
.if HAS_FLAGS
  ldy v_newflags,x
  bne _ct_flagged           ; a tied or glided note; a plain one falls through
.endif
; A note starts anew; A holds the note.
chan_tick.plain:
; the envelope bytes every record shares, as immediates ($100 plus the byte, 0 to read the
; column; bound for the compact export, INS_SR_K not under ACCENT, whose ns_sr reads ins_sr)
.equ INS_AD_K 0
.equ INS_SR_K 0
.assert (INS_SR_K == 0) | (ACCENT == 0) "INS_SR_K is not bound under ACCENT: ns_sr reads the column"
; WT_AD0: no instrument starts a pulse program, no filter, and every record's attack/decay is 0
; under the envelope-first order: the wave program's timer takes the 0 of that store in place
; of a load of its own (no read of it lies between).
.equ WT_AD0 (INS_PULSE_K == $100) & (FILTER == 0) & (ADSR_SF2 != 0) & (NOHR == 0) & (INS_AD_K == $100)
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
.if VIB_OFFSET
  lda #0
  sta v_viblo,x
  sta v_vibhi,x
  sta v_vibtime,x
.endif
.if CLASS
  jsr ns_class
.endif
; (each column of one byte is loaded as an immediate, once for a run of equal bytes)
.if GT_SAME == 0
.if INS_GT_K
.if GT_KV
  lda #GT_KV
.else
  lda v_gdef,x              ; every instrument leaves it to the song's default
.endif
.else
  lda ins_gt,y
.if GT_BITS
  and #$3f
.endif
.if GT_NEAR | GT_UP
_ns_gtbr:
; the default's load above, where the code between leaves it in branch range (else here)
.equ GT_REACH (_ns_gtbr + 2 - _ns_gtdef) <= 128
.else
.equ GT_REACH 0
.endif
.if GT_REACH
  beq _ns_gtdef
.else
  bne _ns_gt
  lda v_gdef,x
.endif
.endif
_ns_gt:
  sta v_gt,x
.endif
.if INS_FX_K
  lda #INS_FX_K & $ff
.else
  lda ins_fx,y
.endif
  sta v_fx,x
; VP_UNREAD (compact images, under VP_OFF): nothing reads the parameter a record's effect
; leaves (a vibrato's rate is VIB_RATE_K's immediate; every way to an effect that reads one
; stores its own), so the note start stores none and the blob holds no ins_vparam.
.equ VP_UNREAD 0
.if VP_UNREAD == 0
.if INS_VPARAM_K == 0
  lda ins_vparam,y
.endif
.if (INS_VPARAM_K != 0) & (INS_VPARAM_K != INS_FX_K)
  lda #INS_VPARAM_K & $ff
.endif
  sta v_param,x
.endif
; (the immediate A holds here: the parameter's, or under VP_UNREAD the effect's)
.equ NS_AK (VP_UNREAD == 0) * INS_VPARAM_K + (VP_UNREAD != 0) * INS_FX_K
.if INS_VDELAY_K == 0
  lda ins_vdelay,y
.endif
.if (INS_VDELAY_K != 0) & (INS_VDELAY_K != NS_AK)
  lda #INS_VDELAY_K & $ff
.endif
  sta v_vibdelay,x
; VIB_DEPTH_K's default and VD_K (see the code tables) stand ahead of their first reader: under
; VD_K nothing reads the depth, so the note start stores none.
.equ VIB_DEPTH_K 0
.equ VD_K (VIB_DEPTH_K != 0) & (VS_DIRECT != 0)
.if HAS_VIBFX & (VD_K == 0)
.if INS_VDEPTH_K == 0
  lda ins_vdepth,y
.endif
.if (INS_VDEPTH_K != 0) & (INS_VDEPTH_K != INS_VDELAY_K)
  lda #INS_VDEPTH_K & $ff
.endif
  sta v_vdepth,x
.endif
.if VIB_SF2
  lda #0
  sta v_vibtime,x
.endif
.if FW_KEEP
.if INS_FW_K
  lda #INS_FW_K & $ff
.else
  lda ins_fw,y
.endif
  cmp #$fe
  bcc _ns_wave
  sta v_gate,x              ; $fe/$ff: a gate mask; the waveform stays
  jmp _ns_waved
_ns_wave:
  sta v_wave,x
  lda #$ff
  sta v_gate,x
_ns_waved:
.if GATE_FIRST
  lda v_wave,x
  and v_gate,x
  sta SID+4,x
.endif
.else
.if FW_LATE == 0
.if INS_FW_K
  lda #INS_FW_K & $ff
.else
  lda ins_fw,y
.endif
  sta v_wave,x
.if GATE_FIRST
  sta SID+4,x
.endif
.endif
  lda #$ff
  sta v_gate,x
.endif
.if INS_PULSE_K == 0
  lda ins_pulse,y
  beq _ns_nopulse
  sta v_pulseptr,x
  lda #0
  sta v_plleft,x
_ns_nopulse:
.else
.if INS_PULSE_K & $ff
  lda #INS_PULSE_K & $ff
  sta v_pulseptr,x
  lda #0
  sta v_plleft,x
.else
.if ((FILTER == 0) | ((FILTER_ANY == 0) & ((FPAGES | MSFILT) == 0))) & (WT_AD0 == 0)
  lda #0                    ; no instrument starts a pulse program; the steps below want A 0
.endif
.endif
.endif
.if FILTER
.if FILTER_ANY == 0
  cpx #OWNER
  bne _ns_nofilt
.endif
  lda ins_filt,y
  beq _ns_nofilt
  sta play.fstep+1
  lda #0
  sta play.ftime+1
.if CUT_START
  sta foff
.endif
.if FPAGES
  lda ins_fpg,y
  jsr filt_page
.endif
.if MSFILT
  jsr ms_seize
.endif
_ns_nofilt:
.endif
.if (FILTER == 0) | ((FPAGES | MSFILT) == 0)
.if WT_AD0 == 0
  sta v_wavetime,x          ; A is 0: the pulse and filter steps leave it so
.endif
.if INS_WAVE_K
  lda #INS_WAVE_K & $ff
.else
  lda ins_wave,y
.endif
  sta v_waveptr,x
.else
.if INS_WAVE_K
  lda #INS_WAVE_K & $ff
.else
  lda ins_wave,y
.endif
  sta v_waveptr,x
  lda #0
  sta v_wavetime,x
.endif
.if ARP_TAB
  jsr ns_arp
.endif
.if ADSR_SF2
.if NOHR
  cpy #FIRSTNOHR
  bcs _ns_default
.endif
.if ACCENT
  jsr ns_sr
.else
.if INS_SR_K
  lda #INS_SR_K & $ff
.else
  lda ins_sr,y              ; inline: no accent to fold in
.endif
  sta SID+6,x
.endif
.if INS_AD_K
.if INS_AD_K != INS_SR_K
  lda #INS_AD_K & $ff       ; (an equal pair stores the byte A holds)
.endif
.else
  lda ins_ad,y
.endif
  sta SID+5,x
.if WT_AD0
  sta v_wavetime,x          ; (A is the attack/decay's 0)
.endif
.if FW_LATE
; the waveform is stored and written last: Y keeps the instrument unless a command runs
; (or is free where the waveform is an immediate)
.if CMDS
.if INS_FW_K
  ldy v_newcmd,x            ; a second command comes only with a first
  beq _ns_sf2_nocmd
  jsr do_cmds.y
.else
  lda v_newcmd,x            ; a second command comes only with a first
  beq _ns_sf2_nocmd
  tay
  jsr do_cmds.y
  ldy v_snd,x
.endif
_ns_sf2_nocmd:
.endif
.if INS_FW_K
  lda #INS_FW_K & $ff
.else
  lda ins_fw,y
.endif
  sta v_wave,x
.else
.if CMDS
  ldy v_newcmd,x            ; the call only when the event has a command
.if CMD2
  jsr do_cmds.y
.else
  beq _ns_sf2_nocmd
  jsr do_cmds.y
_ns_sf2_nocmd:
.endif
  lda v_wave,x
.if FW_KEEP
  and v_gate,x              ; no command touches the gate: without FW_KEEP it is $ff here
.endif
.else
  lda v_wave,x
.if FW_KEEP
  and v_gate,x
.endif
.endif
.endif
  sta SID+4,x
.if NOHR
.if FX_LATE
  jmp ns_late
.else
  rts
.endif
_ns_default:
.endif
.endif
; The default order: under ADSR_SF2 only the instruments from FIRSTNOHR on take it (without
; NOHR the SF2 order runs on into ns_late or the rts).
.if (ADSR_SF2 == 0) | (NOHR != 0)
.if GATE_FIRST == 0
.if INS_AD_K
  lda #INS_AD_K & $f0
.else
  lda ins_ad,y
  and #$f0
.endif
  sta SID+5,x
  lda v_wave,x
.if FW_KEEP
  and v_gate,x
.endif
  sta SID+4,x
.endif
.if INS_AD_K
  lda #INS_AD_K & $ff
.else
  lda ins_ad,y
.endif
  sta SID+5,x
.if ACCENT
  jsr ns_sr
.else
.if INS_SR_K
.if INS_SR_K != INS_AD_K
  lda #INS_SR_K & $ff       ; (an equal pair stores the byte A holds)
.endif
.else
  lda ins_sr,y
.endif
  sta SID+6,x
.endif
.if CMDS
  ldy v_newcmd,x
.if FX_LATE
  jsr do_cmds.y
.else
  jmp do_cmds.y
.endif
.endif
.endif
.if FX_LATE
; An effect set on the note's own step starts at once.
ns_late:
  lda v_fx,x
  and #$f7
  sta v_fx,x
.endif
  rts

; The tie and glide handler stands here, or under TG_LATE after the command routines: only
; jumps reach it and it leaves by a jump, and placed there it moves the effect entries down
; by its own length, which can spare the compact layout its command pad.
.if TG_LATE == 0
.if HAS_FLAGS & (GLIDE_UP == 0)
; A tied or glided note (Y its flags, A the note).
_ct_tieglide:
.if TIE
  cpy #$80
  bne _ct_glide
; A tie: the new pitch at once, without a new attack; A holds the note.
chan_tick.tie:
  sta v_note,x
  tay
  lda #0                    ; the flags are taken
  sta v_newflags,x
.if (VIB_SF2 == 0) & VIB_TIMED
  sta v_vibtime,x           ; (the vibrato restarts from its phase 0 on the new pitch)
.endif
  lda freq_lo,y
  sta v_freqlo,x
  lda freq_hi,y
  sta v_freqhi,x
.if FX4_TO_7
  lda v_fx,x
  cmp #4
  bne _ct_tie_vib
  lda #7
  sta v_fx,x
_ct_tie_vib:
.endif
.if HAS_BEND
  lda v_fx,x
.if CMD_BEND
  cmp #fxtbl_bend - fxtbl
  beq _ct_tie_unbend
.endif
.if CMD_BENDP
  cmp #fxtbl_bendp - fxtbl
  beq _ct_tie_unbend
  cmp #fxtbl_bendp - fxtbl + 1
  bne _ct_tie_done
.else
  bne _ct_tie_done
.endif
_ct_tie_unbend:
  jsr c_fxreset
_ct_tie_done:
.endif
  jmp _ct_nonote
_ct_glide:
.endif
  sta v_note,x
  lda #0                    ; the flags are taken (Y keeps them)
  sta v_newflags,x
.if HAS_FUSED
  cpy #$10
  beq _ct_plainglide
  lda #5                    ; a fused glide: the vibrato curve, on the second page for $70
  cpy #$30
  beq _ct_fused
  lda #7
_ct_fused:
  sta v_fx,x
  lda v_newglide,x
  sta v_param,x
  lda #0
  sta v_vibtime,x
  jmp _ct_nonote
_ct_plainglide:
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
.if FX_VIB & (VIB_SF2 == 0) & (VIB_OFFSET == 0)
.if INS_VDELAY_K
  lda #INS_VDELAY_K & $ff
.else
  ldy v_snd,x
  lda ins_vdelay,y
.endif
  sta v_vibdelay,x
.endif
.endif
  jmp _ct_nonote
.endif
.endif

.if ACCENT
; Writes the note's sustain/release (the accent's sustain nibble when one is set); Y instrument.
ns_sr:
  lda v_newacc,x
  beq _sr_plain
  and #$f0
  sta tmp
  lda ins_sr,y
  and #$0f
  ora tmp
  sta SID+6,x
  lda #0                    ; the accent is taken
  sta v_newacc,x
  rts
_sr_plain:
  lda ins_sr,y
  sta SID+6,x
  rts
.endif

.if ARP_TAB
; The note's arpeggio: the sticky selection or the instrument's; Y instrument (kept).
ns_arp:
.if ARP_STICKY
  lda v_arpsel,x
  beq _na_ins
  sta v_arpptr,x
  lda v_arpsspd,x
  jmp _na_spd
_na_ins:
.endif
  lda ins_arp,y
  sta v_arpptr,x
  lda ins_arpspd,y
_na_spd:
  sta v_arpspd,x
.if ARP_SF2 == 0
  clc
  adc #1
.endif
  sta v_arptime,x
  lda #$80
  sta v_arpown,x
; The offset of the arpeggio's current row (0 without one); leaves Y the sounding instrument.
arp_row:
  lda #0
  ldy v_arpptr,x
  beq _ar_none
  lda atab-1,y
_ar_none:
  sta v_arpoff,x
  ldy v_snd,x
  rts
.endif

.if CLASS
; The note's class masks for the extra calls; bit 7 of a mask means the voice's own class.
ns_class:
.if LANES
  lda ins_rprof,y
  tay
  lda ms_pw,y
  jsr ms_own
  sta v_rw,x
  sta tmp
  lda ms_pp,y
  jsr ms_own
  sta v_rp,x
  ora tmp
  sta tmp
  lda ms_pv,y
  jsr ms_own
  sta v_rv,x
  ora tmp
  sta tmp
.if ARP_TAB
  lda ms_pa,y
  jsr ms_own
  sta v_ra,x
  ora tmp
  sta tmp
.endif
  lda ms_pf,y
  jsr ms_own
  sta v_rf,x
  lda tmp
  sta v_rc,x
  ldy v_snd,x
  rts
.else
  lda ins_rc,y
.endif
ms_own:
  bpl _mo_done
  lda ms_vc,x
_mo_done:
.if LANES == 0
  sta v_rc,x
.endif
  rts
.endif

.if MSFILT
; The voice takes the filter's extra-call steps, with its filter (or note) class.
ms_seize:
  lda vbit,x
  sta ms_fv
.if CLASS
.if LANES
  lda v_rf,x
.else
  lda v_rc,x
.endif
  sta ms_fc
.endif
  rts
.endif

.if FPAGES
; Re-pages the filter block's table reads: A 0 the first page, else the second; keeps X and Y.
filt_page:
  cmp #1                    ; carry set for the second page
  lda #0
  adc #(ftab - 1) >> 8
  sta play.r1+2
  sta play.fnext+2
  adc #(ftab >> 8) - ((ftab - 1) >> 8)      ; carry clear: each page differs from the last by
  sta play.r2+2                             ; 0 or 1, so the carry's page carries on
  sta play.r5+2
  sta play.fset+2
  sta play.fjump+2
  adc #((ftab + 1) >> 8) - (ftab >> 8)
  sta play.r3+2
.if FILT_LO
  sta play.r6+2
.endif
  rts
.endif

.if SEQ_PAGE & (SEQ_ABS == 0)
.res 6                      ; the bytes of seqnext's v_seqhi store: the layout fixes the code's
.endif                      ; length before it places the sequences
.if (SEQ_HI_N != 0) & (SEQ_HI_K == 0)
.res 4 * SEQ_HI_N - 1       ; seqnext's compares, where the layout kept seq_hi after all
.endif
.assert (SEQ_HI_K == 0) | ((SEQ_HI_N != 0) & (SEQ_PAGE == 0)) "SEQ_HI_K: no compares bound, or the sequences in one page"
; ---- multispeed: an extra call steps the voices' lanes only --------------------------------
; MS_VIBOWN: a vibrato curve's class meets an extra call that neither its wave nor its arpeggio
; class meets (its own lane rate), so such a call enters the walkers for the curve alone.
.equ MS_VIBOWN 0
.assert (MS_VIBOWN == 0) | (MS_LANES != 0) "MS_VIBOWN is a form of MS_LANES: it enters a voice by its vibrato's class"
.assert (MS_VIBOWN == 0) | (MS_VIB != 0) "MS_VIBOWN steps a vibrato curve on a pass, which MS_VIB assembles"
.if MULSPEED
ms_pass:
  lda speed_counter
  sta ms_save
  lda #$ff                  ; marks an extra call: no tick, no fetch, no effect but curves
  sta speed_counter
  ldy ms_i
.if CLASS
  lda ms_cls,y
  sta ms_now
.endif
.if MS_SCHED
  lda ms_sched,y
  and ms_live
.else
  lda ms_live
.endif
  sta ms_set
.if MSFILT & (FILT_LAST == 0)
  jsr ms_filt
.endif
  ldx #0
  jsr ms_voice
  ldx #7
  jsr ms_voice
  ldx #14
  jsr ms_voice
.if MSFILT & FILT_LAST
  jsr ms_filt
.endif
  lda ms_save
  sta speed_counter
  rts
.if MSFILT
ms_filt:
  lda ms_set
  and ms_fv
  beq _msf_done
.if CLASS
  lda ms_fc
  and ms_now
  beq _msf_done
.endif
  jmp play.filt
_msf_done:
  rts
.endif
ms_voice:
  lda vbit,x
  and ms_set
  beq _msv_done
.if CLASS
  lda v_rc,x
  and ms_now
  beq _msv_done
.endif
.if LANES
.if ARP_TAB
  lda v_ra,x
  and ms_now
  bne _msv_all
.endif
  lda v_rw,x
.if MS_VIBOWN
  ora v_rv,x                ; chan.wave skips the wave walker by its own class test
.endif
  and ms_now
  beq _msv_pulse
.if BUF_BLOCKS
  jsr chan.wave
  jmp _msv_flush
_msv_pulse:
  jsr pulse
  jmp _msv_flush
.else
  jmp chan.wave             ; each lane's routine returns for ms_voice
_msv_pulse:
  jmp pulse
.endif
_msv_all:
.endif
.if BUF_BLOCKS
  jsr chan
_msv_flush:
  jsr vflush
.else
  jmp chan                  ; it returns for ms_voice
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

; ---- code tables -----------------------------------------------------------------------------
; GLIDE_K (compact images): $100 plus the step of every glide the image starts (every speed
; entry a glide prefix, a record or an FX row of effect 3 selects holds it, high byte 0): the
; byte-step glide (TP_BYTE) takes it as an immediate.
.equ GLIDE_K 0
; VP_DEAD (compact images): every record's effect is none or a vibrato (0, 1, 4 or 7). Where fx_4
; compares the phase with VIB_RATE_K as an immediate, no vibrato reads v_param, and every way to
; an effect that reads it stores it: c_fxreset and c_vibset then store no parameter (VP_OFF).
.equ VP_DEAD 0
; CMD_K (compact images): a parameter every row of a command holds, loaded by its routine as an
; immediate: $100 plus the byte (as the blob holds it), 0 where the routine reads the row.
.equ TEMPO_P1K 0
.equ TEMPO_P2K 0
.equ SWING_P1K 0
.equ SWING_P2K 0
.equ VIBSET_P1K 0
.equ VIBSET_P2K 0
.equ FX_P1K 0
.equ FX_P2K 0
; VIB_DEPTH_K (compact images): $100 plus the depth of every record that sets the vibrato (of
; every record, where an FX row sets it) and of every VIBSET row: under VS_DIRECT fx_4 adds it as
; an immediate. (Its default stands at the note start, its first reader.)
; VIB_RATE_K (compact images): $100 plus the rate of every record that sets the vibrato, of every
; VIBSET row and of every FX row that sets it: fx_4 compares the phase with it and 1 as an
; immediate (not under CMD_VSKIP, whose effect keeps the parameter it finds, nor a fused glide's).
.equ VIB_RATE_K 0
.equ VP_OFF (VP_DEAD != 0) & (VIB_RATE_K != 0) & (VIB_RATE_K < $1ff) & (CMD_VSKIP == 0) & (HAS_FUSED == 0) & (VIB_CENTRE == 0) & (VIB_SF2 == 0)
.assert (VP_UNREAD == 0) | (VP_OFF != 0) "VP_UNREAD is a law of VP_OFF"
.if HAS_VIBFX
.if VS_DIRECT
.equ VSTEP v_vdepth
.else
.equ VSTEP v_vstlo
.endif
.endif
; (VD_K, defined at the note start: VIB_DEPTH_K under VS_DIRECT, where nothing reads v_vdepth,
; so nothing stores it and the blob leaves out ins_vdepth.)
; FXR_ONE (compact images): c_fxreset leaves a vibrato whose delay has run out at 1, whose count
; of 0 takes fx_1 to the recompute as 7 does (not under VIB_CENTRE, whose 1 starts half a step).
.equ FXR_ONE 0
; PORTA_ONE: 2 or 6, the one portamento direction the image's records and FX rows set (0 both).
.equ PORTA_ONE 0
; FX_NO_GLIDE: no FX row sets a glide (3), so c_fx always clears the vibrato's phase.
.equ FX_NO_GLIDE 0
; TEMPO_FITS: every TEMPO row's program is as long as the longest program of the image, so the
; swing position always fits the new program.
.equ TEMPO_FITS 0
; SPD_LO: every speed entry's high byte is 0, so the portamento and the glide add a byte step.
.equ SPD_LO 0
.equ SPD_HI0 (SPD_LO != 0) & (CALCSPEED == 0)
; The glide's byte step works on the distance to the note (see fx_3).
.equ TP_BYTE (SPD_HI0 != 0) & (VIB_OFFSET == 0)
; The one-way portamento's byte step ends as the vibrato's does, on the frequency (fx_4's tail).
.equ P1_TAIL (SPD_HI0 != 0) & (HAS_VIBFX != 0) & (VIB_ABS != 0) & (VSKIP == 0) & (VIB_OFFSET == 0)
; One row of up to 7 columns a voice, read at the voice's offset X (rows 7 bytes apart). With
; no effect routine and at most four columns, fx_none fills the gap after row 0; cmd_end's rts
; sits in the gap after row 1 (a row has at most six columns).
.equ FX_IN_ROW (FX_ANY == 0) & ((MULSPEED | INS_ROUTE | MSFILT) == 0)
.if FX_TRIMMED
; The vibrato's 7 (the recompute) is set by code only where c_vibset, c_fxreset's run-out test
; or a pitch change (FX4_TO_7) stores it (and a fused glide's 7); else fx_1 reaches fx_7 by its
; own branch, and the vibrato needs entries up to 4 (fx_1's store).
.equ FX_VIB7 ((CMD_VIBSET != 0) & (VIB_SF2 == 0)) | ((CMD_FXRESET != 0) & (FX_VIB != 0) & ((FXR_ONE == 0) | (VIB_CENTRE != 0))) | (FX4_TO_7 != 0)
.equ FX_TOP0 FX_DATA | (((HAS_FUSED != 0) | ((HAS_VIBFX != 0) & FX_VIB7)) * 7) | ((GLIDE != 0) * 3) | (((FX_CVIB | GLIDE_FUSED | CMD_VIB) != 0) * 5)
.equ FX_TOP FX_TOP0 + ((HAS_VIBFX != 0) & (FX_TOP0 < 4)) * (4 - FX_TOP0)
.else
.equ FX_TOP 7
.endif
; FX_ROWS: with rows of two columns and effects 5 and 6 never set, the effect table lies in the
; rows' gaps: entries 0-4 after row 0, 5 and 6 on row 1's columns (never read), 7 after row 1.
.equ FX_ROWS FX_TRIMMED & (FX_DATA <= 4) & ((FX_PORTA == 0) | (PORTA_ONE == 2)) & ((FX_CVIB | GLIDE_FUSED | CMD_VIB) == 0) & (OL_FLAT != 0) & ((MULSPEED | INS_ROUTE | MSFILT) == 0) & (FX_IN_ROW == 0) & (FX_TOP >= 1)
; V1_ROW: with no entry 7 and no command routine, row 1's gap holds fx_1's count down (its
; branch to fx_none needs no flag: under VIB_ABS the count is below $80), and fx_none follows fx_4.
; (Under PAD_TRIM nothing but the command pad stands between the table and fx_1.)
.equ V1_ROW FX_ROWS & (FX_TOP < 7) & (HAS_VIBFX != 0) & (VIB_ABS != 0) & (VIB_CENTRE == 0) & (CMDS == 0) & (PAD_TRIM != 0) & (CMD_PAD < 40)
voice_tab:
g_vtab:
v_gdef:                     ; (the default gate timers, read in place: no state copy)
.byte G_V0
.if OL_FLAT
v_oloff:                    ; (the order list's offset from ol0, read in place)
.byte 0
.else
.byte ol0 & $ff, ol0 >> 8
.endif
.if MULSPEED | INS_ROUTE | MSFILT
vbit:
.byte 1
.endif
.if CLASS
ms_vc:
.byte MS_VC0
.endif
.if FX_IN_ROW
fx_none:
  jmp fx_done
.endif
.if FX_ROWS
fxtbl:
.byte 0                     ; entry 0: never read
.if HAS_VIBFX
.byte fx_1 & $ff
.else
.byte fx_none & $ff
.endif
.if FX_TOP >= 2
.if FX_PORTA
.byte fx_2 & $ff
.else
.byte fx_none & $ff
.endif
.endif
.if FX_TOP >= 3
.if GLIDE
.byte fx_3 & $ff
.else
.byte fx_none & $ff
.endif
.endif
.if FX_TOP >= 4
.if HAS_VIBFX
.byte fx_4 & $ff
.else
.byte fx_none & $ff
.endif
.endif
.endif
_vt_row1:
.res 7 - (_vt_row1 - voice_tab)
.if OL_FLAT
.byte G_V1, ol1 - ol0
.else
.byte G_V1, ol1 & $ff, ol1 >> 8
.endif
.if MULSPEED | INS_ROUTE | MSFILT
.byte 2
.endif
.if CLASS
.byte MS_VC1
.endif
.if FX_ROWS & (FX_TOP >= 7)
.if HAS_VIBFX | GLIDE_FUSED2
.byte fx_7 & $ff            ; the effect table's entry 7
.else
.byte fx_none & $ff
.endif
.endif
.if V1_ROW
_v1_dec:                    ; fx_1's count down, not yet run out
  dec v_vibdelay,x
  bpl fx_none               ; always: the count was $7f at most
.assert (_v1_dec - voice_tab) == 9 "fx_1's count down fills row 1's gap"
.endif
.if CMDS
_vt_cmd:
; With room in the row's gap, FX's clear of the vibrato's phase ends here, in cmd_end's rts.
.equ VT_CLR (CMD_FX != 0) & (VIB_SF2 == 0) & ((_vt_cmd - voice_tab) <= 10)
.if VT_CLR
_vt_vclr:
  sta v_vibtime,x
.endif
cmd_end:
  rts
.endif
_vt_row2:
.res 14 - (_vt_row2 - voice_tab)
.if OL_FLAT
.byte G_V2, ol2 - ol0
.else
.byte G_V2, ol2 & $ff, ol2 >> 8
.endif
.if MULSPEED | INS_ROUTE | MSFILT
.byte 4
.endif
.if CLASS
.byte MS_VC2
.endif

; The command pad: moves the effect entries after it (the compact layout's cure for a page
; assertion; the aligned layout pads them to their page anyway). The command routines follow
; the effects: they have no page rule, and placed after the entries they never add to the pad.
_cmd_pad:
.res CMD_PAD

; ---- effects: every entry lies in fx_none's page; Y holds the parameter ---------------------
_fx_pad:
.if PAD_TRIM == 0
.res (256 - (_fx_pad & 255)) & 255
.endif
.if (HAS_VIBFX == 0) & (FX_IN_ROW == 0)
fx_none:
  jmp fx_done
.endif
.if CMD_BEND
fx_bend:
  jmp bend_step
.assert fx_bend >> 8 == fx_none >> 8 "fx_bend crosses fx_none's page"
.endif
.if CMD_BENDP
fx_bpu:
  jmp bendp_up
fx_bpd:
  jmp bendp_down
.assert (fx_bpu >> 8 == fx_none >> 8) & (fx_bpd >> 8 == fx_none >> 8) "the pitch bend's entries cross fx_none's page"
.endif
.if VSKIP
fx_8:
  jmp vskip_8
fx_9:
  jmp vskip_9
.assert (fx_8 >> 8 == fx_none >> 8) & (fx_9 >> 8 == fx_none >> 8) "CMD_VSKIP's effect entries cross fx_none's page"
.endif
.if FX_LATE
; 8 to 15: an effect a command set starts on the next frame.
fx_late:
  lda v_fx,x
  and #$07
  sta v_fx,x
  jmp fx_done
.assert fx_late >> 8 == fx_none >> 8 "fx_late crosses fx_none's page"
.endif

.if HAS_VIBFX
; V4_NONE: under VIB_ABS fx_none follows fx_4 (which falls into it) and fx_1's count down
; branches there.
.equ V4_NONE (V1_ROW == 0) & (VIB_ABS != 0) & (VIB_CENTRE == 0) & (VSKIP == 0)
; 1: the vibrato's delay counts down, then the vibrato runs.
fx_1:
  lda v_vibdelay,x
.if V1_ROW
  bne _v1_dec               ; (in the voice table's gap), else on into the recompute
.else
.if VIB_ABS == 0
  asl                       ; the count: bits 0-6 (under VIB_ABS the whole byte)
.endif
.if VIB_CENTRE
  beq _v1_go
.else
  beq _fx_recompute
.endif
_v1_dec:                    ; (vskip_8's count too)
  dec v_vibdelay,x
.if V4_NONE
  bpl fx_none               ; always: under VIB_ABS the count was $7f at most
.else
fx_none:                    ; (no effect: the jump to the pulse step here serves)
  jmp fx_done
.endif
.endif
.assert FX_NONE_FREE | (fx_1 >> 8 == fx_none >> 8) "effect entries cross a page"
.if VIB_CENTRE
; An odd rate starting from phase 0 moves half a step up first, the phase staying.
_v1_go:
  jsr vib_step
  lda #4
  sta v_fx,x
  lda v_param,x             ; the rate (vib_step leaves Y changed)
  lsr
  bcc fx_4
  lda v_vibtime,x
  bne fx_4
  lda v_vsthi,x
  lsr
  sta ZP+1
  lda v_vstlo,x
  ror
  clc
  adc VT_LO,x
  sta VT_LO,x
  lda VT_HI,x
  adc ZP+1
  sta VT_HI,x
  jmp fx_done
.endif
; 7: the step is computed for the current note, then the vibrato runs on from its phase.
.if GLIDE_FUSED2 == 0
fx_7:
.assert FX_NONE_FREE | (fx_7 >> 8 == fx_none >> 8) "effect entries cross a page"
.endif
_fx_recompute:
.if VS_INLINE
.if VS_DIRECT == 0
  lda v_vdepth,x            ; vib_step's step (v_vsthi holds 0 from init)
  sta v_vstlo,x
.endif
.else
  jsr vib_step
.endif
  lda #4
  sta v_fx,x
; 4: the phase moves by 2 up to the rate and folds back; bit 0 of the phase picks the way.
fx_4:
.if VSKIP
  jsr vib_phase
  jmp fx_done
vib_phase:
.endif
  lda v_vibtime,x
  bmi _v4_add
.if (VIB_RATE_K != 0) & (VIB_RATE_K < $1ff) & (CMD_VSKIP == 0) & (HAS_FUSED == 0)
  cmp #(VIB_RATE_K + 1) & $ff ; the rate and 1: below is at most the rate
  bcc _v4_add
.else
  cmp v_param,x             ; the rate
  bcc _v4_add
  beq _v4_add
.endif
  eor #$ff
_v4_add:
  clc
  adc #2
  sta v_vibtime,x
  lsr
  lda VT_LO,x
  bcs _v4_down
.if VD_K
  adc #VIB_DEPTH_K & $ff
.else
  adc VSTEP,x
.endif
.if VIB_ABS
; The step is one byte: a carry or a borrow moves the high byte; each way ends in the store of
; the low byte (A).
_v4_up:                     ; (P1_TAIL: the one-way portamento's too, A its sum and the carry)
  bcc _v4_lo
  inc VT_HI,x
  bcs _v4_lo                ; always: inc keeps the carry
_v4_down:
.if VD_K
  sbc #VIB_DEPTH_K & $ff    ; carry is set
.else
  sbc VSTEP,x               ; carry is set
.endif
_v4_dn:                     ; (P1_TAIL: the one-way portamento's too)
  bcs _v4_lo
  dec VT_HI,x
_v4_lo:
  sta VT_LO,x
.if VSKIP == 0
.if V1_ROW | V4_NONE
fx_none:                    ; (no effect: the jump to the pulse step here serves)
.endif
  jmp fx_done
.endif
.else
_v4_up:                     ; (P1_TAIL: the one-way portamento's too)
  sta VT_LO,x
  lda VT_HI,x
  adc v_vsthi,x
_v4_hi:
  sta VT_HI,x
.endif
.if VSKIP
  rts
.endif
.if (VSKIP == 0) & (VIB_ABS == 0)
  jmp fx_done
.endif
.if VIB_ABS == 0
_v4_down:
  sbc v_vstlo,x             ; carry is set
  sta VT_LO,x
  lda VT_HI,x
  sbc v_vsthi,x
  jmp _v4_hi
.endif
.assert FX_NONE_FREE | (fx_4 >> 8 == fx_none >> 8) "effect entries cross a page"
.endif

.if FX_PORTA & (PORTA_ONE != 0)
; 2 or 6 alone: portamento up or down by a speed entry's step.
.if PORTA_ONE == 2
fx_2:
.else
fx_6:
.endif
.if P1_TAIL
; a byte step onto the frequency, which the vibrato's byte step stores as its own
.if PORTA_ONE == 2
  clc
  lda v_freqlo,x
  adc spd_r-1,y
  jmp _v4_up
.else
  sec
  lda v_freqlo,x
  sbc spd_r-1,y
  jmp _v4_dn
.endif
.else
.if CALCSPEED
  jsr spd_get
.endif
.if PORTA_ONE == 2
  clc
.else
  sec
.endif
  lda v_freqlo,x
.if PORTA_ONE == 2
.if CALCSPEED
  adc ZP
.else
  adc spd_r-1,y
.endif
.else
.if CALCSPEED
  sbc ZP
.else
  sbc spd_r-1,y
.endif
.endif
  sta v_freqlo,x
.if SPD_HI0
; a byte step: the carry or the borrow moves the high byte
.if PORTA_ONE == 2
  bcc _p1_done
  inc v_freqhi,x
.else
  bcs _p1_done
  dec v_freqhi,x
.endif
_p1_done:
.else
  lda v_freqhi,x
.if PORTA_ONE == 2
.if CALCSPEED
  adc ZP+1
.else
  adc spd_l-1,y
.endif
.else
.if CALCSPEED
  sbc ZP+1
.else
  sbc spd_l-1,y
.endif
.endif
  sta v_freqhi,x
.endif
  jmp fx_done
.endif
.if PORTA_ONE == 2
.assert fx_2 >> 8 == fx_none >> 8 "effect entries cross a page"
.else
.assert fx_6 >> 8 == fx_none >> 8 "effect entries cross a page"
.endif
.endif
.if FX_PORTA & (PORTA_ONE == 0)
; 2 and 6: portamento up and down by a speed entry's step: one add or subtract, its two
; operations rewritten by the entry (bit 7 of the opcode, adc or sbc, is also the carry it needs).
fx_2:
.if CALCSPEED
  lda #$65                  ; adc zp
.else
  lda #$79                  ; adc abs,y
.endif
  bne _p_go                 ; always
fx_6:
.if CALCSPEED
  lda #$e5                  ; sbc zp
.else
  lda #$f9                  ; sbc abs,y
.endif
_p_go:
  sta _p_lo                 ; self-modified: the operations below
  sta _p_hi
.if CALCSPEED
  jsr spd_get
  lda _p_lo
.endif
  asl                       ; carry clear to add, set to subtract
  lda v_freqlo,x
_p_lo:
.if CALCSPEED
  adc ZP
.else
  adc spd_r-1,y
.endif
  sta v_freqlo,x
  lda v_freqhi,x
_p_hi:
.if CALCSPEED
  adc ZP+1
.else
  adc spd_l-1,y
.endif
  sta v_freqhi,x
  jmp fx_done
.assert (fx_2 >> 8 == fx_none >> 8) & (fx_6 >> 8 == fx_none >> 8) "effect entries cross a page"
.endif

.if FX_CVIB | GLIDE_FUSED
; 5: the vibrato curve: rows of (frames, 16-bit delta), $7f jumps, $ff ends the effect.
fx_5:
  lda v_vibtime,x
  bne _cv_go
  lda vtab-1,y
  sta v_vibtime,x
_cv_go:
  lda VT_LO,x
  clc
  adc vtab,y
  sta VT_LO,x
  lda VT_HI,x
  adc vtab+1,y
  sta VT_HI,x
  dec v_vibtime,x
  bne _cv_done
  iny
  iny
  iny
  lda vtab-1,y
  cmp #$7f
  bne _cv_notjump
  lda vtab,y               ; a jump: its target
  tay
  bcs _cv_keep            ; carry is set by the equal compare
_cv_notjump:
  cmp #$ff
  bne _cv_keep
  lda #0                    ; the end: the effect stops
  sta v_fx,x
  tay
_cv_keep:
  tya
  sta v_param,x
_cv_done:
  jmp fx_done
.assert fx_5 >> 8 == fx_none >> 8 "effect entries cross a page"
.endif

.if GLIDE_FUSED2
; 7 under GLIDE_FUSED2: the vibrato curve on the table's second page.
fx_7:
  lda v_vibtime,x
  bne _c2_go
  lda vtab+255,y
  sta v_vibtime,x
_c2_go:
  lda VT_LO,x
  clc
  adc vtab+256,y
  sta VT_LO,x
  lda VT_HI,x
  adc vtab+257,y
  sta VT_HI,x
  dec v_vibtime,x
  bne _c2_done
  iny
  iny
  iny
  lda vtab+255,y
  cmp #$7f
  bne _c2_notjump
  lda vtab+256,y               ; a jump: its target
  tay
  bcs _c2_keep            ; carry is set by the equal compare
_c2_notjump:
  cmp #$ff
  bne _c2_keep
  lda #0                    ; the end: the effect stops
  sta v_fx,x
  tay
_c2_keep:
  tya
  sta v_param,x
_c2_done:
  jmp fx_done
.assert fx_7 >> 8 == fx_none >> 8 "effect entries cross a page"
.endif
.if GLIDE
.if TP_BYTE
; 3 by a byte step: D, the distance from the note's frequency (its high byte in tmp, its sign
; the way), becomes E, the distance after the step; a step past the note lands (E 0, the
; vibrato's phase from 0); the frequency becomes the note's plus E. (GLIDE_K: the step is an
; immediate.)
fx_3:
.if GLIDE_K == 0
  lda spd_r-1,y
  sta ZP                    ; the step
.endif
  ldy v_note,x
  lda v_freqlo,x
  sec
  sbc freq_lo,y
  pha                       ; D's low byte
  lda v_freqhi,x
  sbc freq_hi,y
  sta tmp                   ; D's high byte
  bmi _tb_below
  pla                       ; above: E = D - step
  sec
.if GLIDE_K
  sbc #GLIDE_K & $ff
.else
  sbc ZP
.endif
  bcs _tb_set
  dec tmp
  bpl _tb_set               ; (a high byte of 0 turning negative: the step passes the note)
_tb_reach:
  lda #0
.if VIB_SF2 == 0
  sta v_vibtime,x
.endif
  sta tmp                   ; E = 0
_tb_set:
  clc                       ; the note's frequency plus E (A its low byte)
  adc freq_lo,y
  sta v_freqlo,x
  lda tmp
  adc freq_hi,y
  sta v_freqhi,x
  jmp fx_done
_tb_below:
  pla                       ; below: E = D + step
  clc
.if GLIDE_K
  adc #GLIDE_K & $ff
.else
  adc ZP
.endif
  bcc _tb_set
  inc tmp
  bne _tb_set               ; ($ff turning 0: the step passes the note)
  beq _tb_reach             ; always
.assert fx_3 >> 8 == fx_none >> 8 "effect entries cross a page"
.else
; 3: tone portamento toward the note's frequency, landing on it exactly.
fx_3:
.if CALCSPEED
  jsr spd_get
.else
  lda spd_r-1,y
  sta ZP
.if SPD_HI0 == 0
  lda spd_l-1,y
  sta ZP+1
.endif
.endif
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
.if SPD_HI0
  sbc #0
.else
  sbc ZP+1
.endif
  bcc _tp_reach             ; diff - step < 0
  lda v_freqlo,x            ; (carry is set)
  sbc ZP
  sta v_freqlo,x
  lda v_freqhi,x
.if SPD_HI0
  sbc #0
.else
  sbc ZP+1
.endif
_tp_hi:
  sta v_freqhi,x
  jmp fx_done
_tp_below:
  pha
  lda tmp
  clc
  adc ZP
  pla
.if SPD_HI0
  adc #0
.else
  adc ZP+1
.endif
  bcs _tp_reach             ; diff + step >= 0
  lda v_freqlo,x            ; (carry is clear)
  adc ZP
  sta v_freqlo,x
  lda v_freqhi,x
.if SPD_HI0
  adc #0
.else
  adc ZP+1
.endif
  jmp _tp_hi
_tp_reach:
  lda freq_lo,y             ; Y is still the note
  sta v_freqlo,x
.if (VIB_OFFSET == 0) & (VIB_SF2 == 0)
  lda #0
  sta v_vibtime,x
.endif
  lda freq_hi,y
.if VIB_OFFSET == 0
  jmp _tp_hi
.else
  sta v_freqhi,x
  ldy v_snd,x               ; the slide arrived: the instrument's vibrato starts
  lda ins_fx,y
  sta v_fx,x
  lda ins_vparam,y
  sta v_param,x
.if HAS_VIBFX
.if VD_K == 0
  lda ins_vdepth,y
  sta v_vdepth,x
.endif
.if VIB_ABS == 0
  lda ins_vdelay,y          ; the instrument's bit 7 over the count
  eor v_vibdelay,x
  and #$80
  eor v_vibdelay,x
  sta v_vibdelay,x
.endif
.endif
  lda #0
  sta v_vibtime,x
  jmp fx_done
.endif
.assert fx_3 >> 8 == fx_none >> 8 "effect entries cross a page"
.endif
.endif

_fx_end:

.if VSKIP
; 8: the vibrato as the instrument's, but the fetch frame makes no move and becomes 9.
vskip_8:
  lda speed_counter
.if GT_ONE
  cmp #GT_ONE
.else
  cmp v_gt,x
.endif
  bne _v8_run
  lda v_dur,x
  bne _v8_run
  lda #9
  bne _v9_set               ; always
_v8_run:
  lda v_vibdelay,x
.if VIB_ABS == 0
  asl                       ; the count: bits 0-6 (under VIB_ABS the whole byte)
.endif
  beq _v8_go
  jmp _v1_dec               ; fx_1's count down
_v8_go:
  jmp fx_4
; 9: the frame after the fetch: back to 1 while the delay runs, else 4 with two phase steps.
vskip_9:
  lda v_vibdelay,x
.if VIB_ABS == 0
  asl                       ; the count: bits 0-6 (under VIB_ABS the whole byte)
.endif
  beq _v9_run
  lda #1
_v9_set:
  sta v_fx,x
  jmp fx_done
_v9_run:
  lda #4
  sta v_fx,x
  jsr vib_phase
  jsr vib_phase
  jmp fx_done
.endif

; The page the dispatch's jump holds (its low byte is the entry's): fx_none's, or under
; FX_NONE_FREE fx_1's, where the vibrato's entries alone must lie.
.if FX_NONE_FREE
.equ _fx_page fx_1
.assert (fx_7 >> 8 == fx_1 >> 8) & (fx_4 >> 8 == fx_1 >> 8) "the vibrato's entries cross a page"
.else
.equ _fx_page fx_none
.endif

; The effect table: the low byte of each effect's routine; absent effects do nothing. Under
; FX_TRIM the entries past FX_TOP go: no record, row or code of the image sets them (with none
; left, entry 0, never read, goes too).
.if FX_ROWS == 0
fxtbl:
.if FX_ANY                  ; (with no effect routine chan.fx reads no table)
.if FX_TOP >= 1
.byte fx_none & $ff
.if HAS_VIBFX
.byte fx_1 & $ff
.else
.byte fx_none & $ff
.endif
.endif
.if FX_TOP >= 2
.if FX_PORTA & (PORTA_ONE != 6)
.byte fx_2 & $ff
.else
.byte fx_none & $ff
.endif
.endif
.if FX_TOP >= 3
.if GLIDE
.byte fx_3 & $ff
.else
.byte fx_none & $ff
.endif
.endif
.if FX_TOP >= 4
.if HAS_VIBFX
.byte fx_4 & $ff
.else
.byte fx_none & $ff
.endif
.endif
.if FX_TOP >= 5
.if FX_CVIB | GLIDE_FUSED
.byte fx_5 & $ff
.else
.byte fx_none & $ff
.endif
.endif
.if FX_TOP >= 6
.if FX_PORTA & (PORTA_ONE != 2)
.byte fx_6 & $ff
.else
.byte fx_none & $ff
.endif
.endif
.if FX_TOP >= 7
.if HAS_VIBFX | GLIDE_FUSED2
.byte fx_7 & $ff
.else
.byte fx_none & $ff
.endif
.endif
.endif                      ; (FX_ANY)
.endif
.if VSKIP
.byte fx_8 & $ff, fx_9 & $ff
.endif
.if FX_LATE
.byte fx_late & $ff, fx_late & $ff, fx_late & $ff, fx_late & $ff
.byte fx_late & $ff, fx_late & $ff, fx_late & $ff, fx_late & $ff
.endif
.if CMD_BEND
fxtbl_bend:
.byte fx_bend & $ff
.endif
.if CMD_BENDP
fxtbl_bendp:
.byte fx_bpu & $ff, fx_bpd & $ff
.endif

.if CALCSPEED
; A speed entry's step into ZP: the entry itself, or with bit 7 of its high byte the semitone
; width at the note shifted right by its low byte (0 at note 127: no entry lies above it).
spd_get:
  lda spd_l-1,y
  bmi _sg_rel
  sta ZP+1
  lda spd_r-1,y
  sta ZP
  rts
_sg_rel:
  lda spd_r-1,y
.if HAS_VIBFX
; The semitone width at the note shifted right by A into ZP (vib_step's share starts here too).
sg_width:
.endif
  sta tmp
  ldy v_note,x
  cpy #$7f
  bcs _sg_top
  lda freq_lo+1,y
  sec
  sbc freq_lo,y
  sta ZP
  lda freq_hi+1,y
  sbc freq_hi,y
  sta ZP+1
  ldy tmp
  beq _sg_done
_sg_shift:
  lsr ZP+1
  ror ZP
  dey
  bne _sg_shift
_sg_done:
  rts
_sg_top:                    ; the top note has no entry above it: width 0, ZP shifted out whole
  ldy #16
  bne _sg_shift             ; always
.endif

.if CMD_BEND
; The bend to a target: the rate entry's step toward v_bt, landing on it and giving the voice
; back its instrument's effect.
bend_step:
.if CALCSPEED
  jsr spd_get
.else
  lda spd_r-1,y
  sta ZP
  lda spd_l-1,y
  sta ZP+1
.endif
  lda v_freqlo,x
  cmp v_btlo,x
  lda v_freqhi,x
  sbc v_bthi,x
  bcs _bs_down
  lda v_freqlo,x            ; (carry is clear)
  adc ZP
  sta tmp
  lda v_freqhi,x
  adc ZP+1
  bcs _bs_land
  sta ZP+1
  lda tmp
  cmp v_btlo,x
  lda ZP+1
  sbc v_bthi,x
  bcs _bs_land
  bcc _bs_move              ; always
_bs_down:
  lda v_freqlo,x            ; (carry is set)
  sbc ZP
  sta tmp
  lda v_freqhi,x
  sbc ZP+1
  bcc _bs_land
  sta ZP+1
  lda v_btlo,x
  cmp tmp
  lda v_bthi,x
  sbc ZP+1
  bcs _bs_land
_bs_move:
  lda tmp
  sta v_freqlo,x
  lda ZP+1
  sta v_freqhi,x
  jmp fx_done
_bs_land:
.if CMD_BENDP
  jmp _bp_land              ; the pitch bend's landing
.else
  lda v_btlo,x
  sta v_freqlo,x
  lda v_bthi,x
  sta v_freqhi,x
  jsr c_fxreset
  jmp fx_done
.endif
.endif

.if CMD_BENDP
; The pitch bend: an 8.8 step onto the frequency's low byte; each carry into the high byte
; grows (up) or shrinks (down) the step by the record's increment; the last frame lands.
bendp_up:
  lda v_bpfrac,x
  clc
  adc v_bpslo,x
  sta v_bpfrac,x
  lda v_freqlo,x
  adc v_bpshi,x
  sta v_freqlo,x
  bcc _bp_count
  inc v_freqhi,x
  lda v_bpslo,x
  clc
  adc bnp_klo-1,y
  sta v_bpslo,x
  lda v_bpshi,x
  adc bnp_khi-1,y
  sta v_bpshi,x
  jmp _bp_count
bendp_down:
  lda v_bpfrac,x
  sec
  sbc v_bpslo,x
  sta v_bpfrac,x
  lda v_freqlo,x
  sbc v_bpshi,x
  sta v_freqlo,x
  bcs _bp_count
  dec v_freqhi,x
  lda v_bpslo,x
  sec
  sbc bnp_klo-1,y
  sta v_bpslo,x
  lda v_bpshi,x
  sbc bnp_khi-1,y
  sta v_bpshi,x
_bp_count:
  dec v_bpcnt,x
  bne _bp_done
_bp_land:                   ; (bend_step's too)
  lda v_btlo,x
  sta v_freqlo,x
  lda v_bthi,x
  sta v_freqhi,x
  jsr c_fxreset
_bp_done:
  jmp fx_done
.endif

.if HAS_VIBFX & (VS_INLINE == 0)
; The vibrato's step: the depth itself, or with bit 7 of the delay byte a note-relative share
; of the semitone width: width * (1 + (d & 7) / 8) / 2^(15 - d / 8). Y is not kept.
vib_step:
.if VIB_ABS
  lda v_vdepth,x            ; (v_vsthi holds 0 from init)
  sta v_vstlo,x
  rts
.else
  lda v_vibdelay,x
  bmi _vs_rel
  lda v_vdepth,x
  sta v_vstlo,x
  lda #0
  sta v_vsthi,x
  rts
_vs_rel:
.if CALCSPEED
  lda v_vdepth,x
  lsr
  lsr
  lsr
  eor #$0f
  jsr sg_width              ; spd_get's width, shifted right by A
.else
  ldy v_note,x
  cpy #$7f
  bcs _vs_top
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
.endif
  lda ZP
  sta v_vstlo,x
  lda ZP+1
  sta v_vsthi,x
  ldy #4                    ; the depth's bits 2, 1, 0: each halves the share and adds it
_vs_part:
  lsr ZP+1
  ror ZP
  tya
  and v_vdepth,x
  beq _vs_next
  lda v_vstlo,x
  clc
  adc ZP
  sta v_vstlo,x
  lda v_vsthi,x
  adc ZP+1
  sta v_vsthi,x
_vs_next:
  tya
  lsr
  tay
  bne _vs_part
  rts
.if CALCSPEED == 0
_vs_top:                    ; the top note has no entry above it: width 0, ZP shifted out whole
  ldy #16
  bne _vs_shift             ; always
.endif
.endif
.endif

; ---- command routines: X the voice, Y the row; each ends with rts ---------------------------
.if CMDS
.if PAD_TRIM == 0
_cmd_pad2:
.res (256 - (_cmd_pad2 & 255)) & 255
.endif
cmd_page:
.if CMD_SWING
c_swing:
.if CMD_TEMPO
  lda #0                    ; the position from 0, then as c_tempo (whose wrap keeps it 0)
  sta swing_idx
.else
.if SWING_P1K
  lda #SWING_P1K & $ff
.else
  lda cmd_p1,y
.endif
  sta play.swld+1
.if SWING_P2K
  lda #SWING_P2K & $ff
.else
  lda cmd_p2,y
.endif
  sta play.swlen+1
  lda #0
  sta swing_idx
  rts
.endif
.endif
.if CMD_TEMPO
; A new swing program; the swing position stays, wrapped into the new program.
c_tempo:
; TP_LEN0: every TEMPO row's length is the first program's, which init stores and no other
; routine changes (no SWING rows), so the length needs no store.
.equ TP_LEN0 (TEMPO_P2K != 0) & (CMD_SWING == 0) & (SWING_MASK == 0) & ((TEMPO_P2K & $ff) == SWING0_LEN)
; (not with c_swing, whose rows run on into it)
.if (TEMPO_P1K != 0) & (CMD_SWING == 0)
  lda #TEMPO_P1K & $ff
.else
  lda cmd_p1,y
.endif
  sta play.swld+1
.if TP_LEN0 == 0
.if (TEMPO_P2K != 0) & (CMD_SWING == 0)
  lda #TEMPO_P2K & $ff
.else
  lda cmd_p2,y
.endif
  sta play.swlen+1
.endif
.if TEMPO_FITS == 0
  cmp swing_idx             ; the length against the position
  beq _ctp_wrap
  bcs _ctp_keep
_ctp_wrap:
  lda #0
  sta swing_idx
_ctp_keep:
.endif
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
  sta play.ftype+1
_cf_keepmode:
  lda cmd_p1,y
  sta play.fctl+1
.if FILTER
  bne _cf_route
  sta play.fstep+1          ; (A is 0: no routing either)
.if MSFILT
  sta ms_fv
.endif
_cf_route:
.endif
  and #$0f
  sta flt_rout
.if CMD_FROUTE | INS_ROUTE
  lda cmd_p1,y              ; the resonance a later FRT or routing note keeps
  and #$f0
  sta flt_last
.endif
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
.if CUT_START
; Cutoff p1, and p2 added to the filter program's set-cutoff rows.
c_cutstart:
  lda cmd_p2,y
  sta foff
.if CMD_CUTOFF == 0
  lda cmd_p1,y
  sta play.fcut+1
  rts
.endif
.endif
.if CMD_CUTOFF
c_cutoff:                   ; (c_cutstart's cutoff too)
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
.if CMD_FX & (VIB_SF2 == 0)
  jmp _cfx_clear            ; c_fx's clear of the curve's row count
.else
  lda #0
  sta v_vibtime,x
  rts
.endif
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
; CFX_TAIL: where no FX row sets a glide (the phase is always cleared) and every row's effect is
; one nonzero immediate, c_fx clears the phase first and ends in c_fxreset's store of the effect
; and rts (CFR_TAIL, whose switches these repeat: it stands later).
.equ CFX_TAIL (CMD_FX != 0) & (CMD_FXRESET != 0) & (CMD_VIBSET != 0) & (VIB_SF2 == 0) & (VIB_ABS != 0) & ((FX_VIB == 0) | ((FXR_ONE != 0) & (VIB_CENTRE == 0))) & (FX_NO_GLIDE != 0) & (CMD_VIB == 0) & (FX_P1K != 0) & (((FX_P1K & $ff) != 0) | (FX_LATE != 0))
.if CMD_FX
c_fx:
.if CFX_TAIL
  lda #0
  sta v_vibtime,x
.if FX_P2K
  lda #FX_P2K & $ff
.else
  lda cmd_p2,y
.endif
  sta v_param,x
  lda #FX_P1K & $ff
.if FX_LATE
  ora #8                    ; starts on the next frame
.endif
  bne _cfr_fxset            ; always: c_fxreset's store of the effect and rts
.else
.if VT_CLR == 0
.equ CFX_GAP 0
.endif
.if FX_P2K
  lda #FX_P2K & $ff
.else
  lda cmd_p2,y
.endif
  sta v_param,x
.if FX_P1K
  lda #FX_P1K & $ff
.else
  lda cmd_p1,y
.endif
.if FX_LATE
  ora #8                    ; starts on the next frame
.endif
  sta v_fx,x
.if VIB_SF2 == 0
.if FX_NO_GLIDE == 0
  cmp #3 | (FX_LATE * 8)    ; a glide keeps the vibrato's phase
  beq _cfx_keep
.endif
_cfx_clear:
  lda #0
.if VT_CLR
.equ CFX_GAP (_cfx_clear - _vt_vclr) < 120
.endif
.if CFX_GAP
  beq _vt_vclr              ; always: the store and rts in the voice table's gap
.else
  sta v_vibtime,x
.endif
_cfx_keep:
.endif
.if (VIB_SF2 != 0) | (FX_NO_GLIDE == 0) | (CFX_GAP == 0)
  rts
.endif
.endif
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
  sta play.fstep+1
  lda #0
  sta play.ftime+1
.if CUT_START
  sta foff
.endif
.if FPAGES
  lda cmd_p2,y
.if MSFILT
  jsr filt_page
.else
  jmp filt_page
.endif
.endif
.if MSFILT
  jmp ms_seize
.endif
.if (MSFILT == 0) & (FPAGES == 0)
  rts
.endif
.endif
.if CMD_FXRESET
; The instrument's effect again; a vibrato whose delay has run out recomputes its step (under
; FXR_ONE fx_1 does, at its count of 0).
; CFR_TAIL: with no test of the effect after its store, the effect is stored last, and c_vibset
; ends in that store and rts. (No caller reads A or the flags after a command routine.)
.equ CFR_TAIL (CMD_VIBSET != 0) & (VIB_SF2 == 0) & (VIB_ABS != 0) & ((FX_VIB == 0) | ((FXR_ONE != 0) & (VIB_CENTRE == 0)))
c_fxreset:
  ldy v_snd,x
.if CFR_TAIL == 0
  lda ins_fx,y
  sta v_fx,x
.endif
.if FX_VIB & ((FXR_ONE == 0) | (VIB_CENTRE != 0))
  cmp #1
  bne _cfr_fx
  lda v_vibdelay,x
.if VIB_ABS == 0
  asl                       ; the count: bits 0-6 (under VIB_ABS the whole byte)
.endif
  bne _cfr_fx
  lda #7                    ; run out: 7 in place of 1
  sta v_fx,x
_cfr_fx:
.endif
.if VP_OFF == 0
  lda ins_vparam,y
  sta v_param,x
.endif
.if FX_VIB
.if VD_K == 0
  lda ins_vdepth,y
  sta v_vdepth,x
.endif
.if VIB_ABS == 0
  lda ins_vdelay,y          ; the instrument's bit 7 over the count
_cfr_bit7:                  ; (c_vibset's too)
  eor v_vibdelay,x
  and #$80
  eor v_vibdelay,x
  sta v_vibdelay,x
.endif
.endif
.assert (CFX_TAIL == 0) | (CFR_TAIL != 0) "CFX_TAIL: c_fxreset ends in the effect's store"
.if CFR_TAIL
  lda ins_fx,y
_cfr_fxset:                 ; (c_vibset's and c_fx's too)
  sta v_fx,x
.endif
  rts
.else
.equ CFR_TAIL 0
.endif
.if CMD_FROUTE
c_frout:
  lda cmd_p1,y
  sta flt_rout
  ora flt_last
  sta play.fctl+1
  rts
.endif
.if CMD_VSKIP
; The vibrato skip: the step computed now, then effect 8.
c_vskip:
.if FX_VIB
  jsr vib_step
.endif
  lda #8
  sta v_fx,x
  rts
.endif
.if CMD_VIBSET
; New rate, depth and note-relative flag.
c_vibset:
.if (VIB_SF2 == 0) & (CFR_TAIL == 0)
  lda #7                    ; the step is recomputed on the next frame
  sta v_fx,x
.endif
.if VD_K == 0
.if VIBSET_P2K
  lda #VIBSET_P2K & $ff
.else
  lda cmd_p2,y
.endif
  sta v_vdepth,x
.endif
.if VP_OFF == 0
.if VIBSET_P1K
  lda #VIBSET_P1K & $ff
.else
  lda cmd_p1,y
.endif
.if VIB_ABS == 0
  and #$7f                  ; (bit 7: the note-relative flag)
.endif
  sta v_param,x
.endif
.if VIB_SF2
; the wobble starts afresh: no delay, phase 0, effect 1
.if VIB_ABS
  lda #0
  sta v_vibdelay,x
.else
.if VIBSET_P1K
  lda #VIBSET_P1K & $ff
.else
  lda cmd_p1,y
.endif
  and #$80
  sta v_vibdelay,x
  lda #0
.endif
  sta v_vibtime,x
.if FX_LATE
  lda #9
.else
  lda #1
.endif
  sta v_fx,x
  rts
.else
.if CFR_TAIL
  lda #7                    ; the step is recomputed on the next frame; the delay count and
  bne _cfr_fxset            ; the phase go on (always: c_fxreset's store of the effect)
.else
.if VIB_ABS
  rts                       ; the delay count and the phase go on
.else
.if VIBSET_P1K
  lda #VIBSET_P1K & $ff     ; the delay count and the phase go on
.else
  lda cmd_p1,y              ; the delay count and the phase go on
.endif
.if CMD_FXRESET & FX_VIB
  jmp _cfr_bit7             ; c_fxreset's merge of bit 7
.else
  eor v_vibdelay,x
  and #$80
  eor v_vibdelay,x
  sta v_vibdelay,x
  rts
.endif
.endif
.endif
.endif
.endif
.if CMD_BEND
; Bend to a target: rate entry p1, target frequency the speed entry p2.
c_bend:
  lda cmd_p1,y
  sta v_param,x
  lda cmd_p2,y
  tay
  lda spd_r-1,y
  sta v_btlo,x
  lda spd_l-1,y
  sta v_bthi,x
  lda #fxtbl_bend - fxtbl
  sta v_fx,x
  rts
.endif
.if CMD_BENDP
; Pitch bend up or down: record p1 over p2 frames.
c_bendpu:
  lda #fxtbl_bendp - fxtbl
  bne _cbp_set              ; always: the entry lies past fxtbl
c_bendpd:
  lda #fxtbl_bendp - fxtbl + 1
_cbp_set:
  sta v_fx,x
  lda cmd_p2,y
  sta v_bpcnt,x
  lda cmd_p1,y
  sta v_param,x
  tay
  lda bnp_slo-1,y
  sta v_bpslo,x
  lda bnp_shi-1,y
  sta v_bpshi,x
  lda bnp_qlo-1,y
  sta v_btlo,x
  lda bnp_qhi-1,y
  sta v_bthi,x
  lda #0
  sta v_bpfrac,x
  rts
.endif
.if CMD_BENDL
; A bend line from record p1: a new line starts from offset 0, a running one goes on.
c_bendl:
  lda cmd_p1,y
  tay
  lda v_blmode,x
  bne _cbl_load
  sta v_blofr,x
  sta v_bllo,x
  sta v_blhi,x
.if GLIDE
  lda v_fx,x
  cmp #3
  bne _cbl_load
  tya
  pha
  jsr c_fxreset
  pla
  tay
.endif
_cbl_load:
  lda bnl_rfr-1,y
  sta v_blrfr,x
  lda bnl_rlo-1,y
  sta v_blrlo,x
  lda bnl_rhi-1,y
  sta v_blrhi,x
  lda bnl_tlo-1,y
  sta v_bltlo,x
  lda bnl_thi-1,y
  sta v_blthi,x
  lda bnl_clo-1,y
  sta v_blclo,x
  lda bnl_chi-1,y
  sta v_blchi,x
  lda #2
  sta v_blmode,x
  rts
.endif
.if CMD_ARP
; ARP: under ARP_STICKY also the voice's selection for later notes; then as c_arp1.
c_arp:
.if ARP_STICKY
  lda cmd_p1,y
  sta v_arpsel,x
  lda cmd_p2,y
  sta v_arpsspd,x
.endif
.if CMD_ARPCLR
  jmp c_arp1
.endif
.endif
.if CMD_ARPCLR
c_arpclr:
  lda #0
  sta v_arpsel,x            ; on into c_arp1
.endif
.if CMD_ARP | CMD_ARPCLR
; The new arpeggio's first row is heard from this tick.
c_arp1:
  lda cmd_p2,y
  sta v_arpspd,x
.if ARP_SF2 == 0
  clc
  adc #1
.endif
  sta v_arptime,x
  lda cmd_p1,y
  sta v_arpptr,x
  jmp arp_row
.endif
.if CMD_ARPM
c_arpm:
.if ARP_STICKY
  lda cmd_p1,y
  clc
  adc #1
  sta v_arpsel,x
  lda cmd_p2,y
  sta v_arpsspd,x
.endif
.if CMD_ARPCLRM
  jmp _carm_set
.endif
.endif
.if CMD_ARPCLRM
c_arpclrm:
  lda #0
  sta v_arpsel,x
.endif
.if CMD_ARPM | CMD_ARPCLRM
; The walker steps onto position p1 + 1 on the next frame; the offset stays.
_carm_set:
  lda cmd_p2,y
  sta v_arpspd,x
  lda #0
  sta v_arptime,x
  lda cmd_p1,y
  sta v_arpptr,x
  rts
.endif
.endif


; The tie and glide handler under TG_LATE (see its place above: the two copies are the same).
.if TG_LATE
.if HAS_FLAGS & (GLIDE_UP == 0)
; A tied or glided note (Y its flags, A the note).
_ct_tieglide:
.if TIE
  cpy #$80
  bne _ct_glide
; A tie: the new pitch at once, without a new attack; A holds the note.
chan_tick.tie:
  sta v_note,x
  tay
  lda #0                    ; the flags are taken
  sta v_newflags,x
.if (VIB_SF2 == 0) & VIB_TIMED
  sta v_vibtime,x           ; (the vibrato restarts from its phase 0 on the new pitch)
.endif
  lda freq_lo,y
  sta v_freqlo,x
  lda freq_hi,y
  sta v_freqhi,x
.if FX4_TO_7
  lda v_fx,x
  cmp #4
  bne _ct_tie_vib
  lda #7
  sta v_fx,x
_ct_tie_vib:
.endif
.if HAS_BEND
  lda v_fx,x
.if CMD_BEND
  cmp #fxtbl_bend - fxtbl
  beq _ct_tie_unbend
.endif
.if CMD_BENDP
  cmp #fxtbl_bendp - fxtbl
  beq _ct_tie_unbend
  cmp #fxtbl_bendp - fxtbl + 1
  bne _ct_tie_done
.else
  bne _ct_tie_done
.endif
_ct_tie_unbend:
  jsr c_fxreset
_ct_tie_done:
.endif
  jmp _ct_nonote
_ct_glide:
.endif
  sta v_note,x
  lda #0                    ; the flags are taken (Y keeps them)
  sta v_newflags,x
.if HAS_FUSED
  cpy #$10
  beq _ct_plainglide
  lda #5                    ; a fused glide: the vibrato curve, on the second page for $70
  cpy #$30
  beq _ct_fused
  lda #7
_ct_fused:
  sta v_fx,x
  lda v_newglide,x
  sta v_param,x
  lda #0
  sta v_vibtime,x
  jmp _ct_nonote
_ct_plainglide:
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
.if FX_VIB & (VIB_SF2 == 0) & (VIB_OFFSET == 0)
.if INS_VDELAY_K
  lda #INS_VDELAY_K & $ff
.else
  ldy v_snd,x
  lda ins_vdelay,y
.endif
  sta v_vibdelay,x
.endif
.endif
  jmp _ct_nonote
.endif
.endif

code_end:
.assert code_end <= BLOB_ADDR "the player runs into the blob"
