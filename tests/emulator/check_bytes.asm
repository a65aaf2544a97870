; Runs at ORIGIN, the first byte of the loaded block, and checks the COUNT
; bytes that follow it against the 16-bit Galois sequence (taps 0xB400,
; started at SEED, one step per byte, its low byte compared): green border
; when every byte is where it belongs, red at the first one that is not.
; ORIGIN, COUNT and SEED come from the command line (pasmo --equ), so the
; test that made the bytes states them once.

        org ORIGIN

        ld hl, data
        ld bc, COUNT
        ld de, SEED
next:   srl d
        rr e
        jr nc, keep
        ld a, d
        xor 0B4h
        ld d, a
keep:   ld a, e
        cp (hl)
        jr nz, wrong
        inc hl
        dec bc
        ld a, b
        or c
        jr nz, next
        ld a, 4
        jr show
wrong:  ld a, 2
show:   di
        out (0FEh), a
        ; Stay here, so the border is not set back by the system.
stay:   jr stay

data:
