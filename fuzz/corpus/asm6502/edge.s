.org $ffff
.res 1
x:
