start:	mov ax, 1
	cmp ax, 2
	jmp start
var equ 3
