// A vertical bar that reports mouse moves while pressed, as steps since the last report.
export function Splitter({ onDrag }: { onDrag: (dx: number, dy: number) => void }) {
  const onMouseDown = (e: React.MouseEvent) => {
    e.preventDefault();
    let x = e.clientX;
    let y = e.clientY;
    const move = (m: MouseEvent) => {
      onDrag(m.clientX - x, m.clientY - y);
      x = m.clientX;
      y = m.clientY;
    };
    const up = () => {
      window.removeEventListener('mousemove', move);
      window.removeEventListener('mouseup', up);
    };
    window.addEventListener('mousemove', move);
    window.addEventListener('mouseup', up);
  };
  return <div className="splitter" onMouseDown={onMouseDown} />;
}
