import { CloudUpload, ShieldAlert, WifiOff } from 'lucide-react';
import { useEffect, useId, useState } from 'react';
import { useStore } from '../../core/use_store';
import { useTranslate } from '../../core/use_translate';
import { consentStore, type ConsentAnswer } from '../../transcription/consent';
import { engineInfo } from '../../transcription/engines';
import { Dialog } from '../../core/widgets/Dialog';
import './consent.css';

/**
 * The warning before the first upload to an online service. It can only be left by answering: no
 * close button, no Escape, no click beside it.
 */
export function ConsentDialog() {
  const t = useTranslate();
  const request = useStore(consentStore, (state) => state.pending);
  const [ticked, setTicked] = useState(false);
  const checkId = useId();

  // Every question starts unticked, also one that follows another without a pause.
  useEffect(() => setTicked(false), [request]);

  if (!request) return null;
  const engine = engineInfo(request.engine)?.name ?? request.engine;
  const answer = (choice: ConsentAnswer) => {
    setTicked(false);
    request.resolve(choice);
  };

  const title = t('consent.title');
  return (
    <Dialog
      title={title}
      className="consent-dialog"
      header={
        <div className="consent-band">
          <ShieldAlert size={22} aria-hidden="true" />
          <h2 className="consent-title">{title}</h2>
        </div>
      }
      footer={
        <>
          <button type="button" className="btn" onClick={() => answer('cancel')}>
            {t('common.cancel')}
          </button>
          <button type="button" className="btn" onClick={() => answer('offline')}>
            <WifiOff size={16} aria-hidden="true" />
            {t('consent.useOffline')}
          </button>
          <button type="button" className="btn consent-accept" disabled={!ticked} onClick={() => answer('accept')}>
            <CloudUpload size={16} aria-hidden="true" />
            {t('consent.accept')}
          </button>
        </>
      }
    >
      <p className="consent-lead">
        <CloudUpload className="consent-lead-icon" size={20} aria-hidden="true" />
        <span>{t('consent.upload', { engine })}</span>
      </p>
      <ul className="consent-points">
        <li>{t('consent.terms')}</li>
        <li>
          <strong>{t('consent.confidential')}</strong>
        </li>
        <li>
          <strong>{t('consent.liability')}</strong>
        </li>
      </ul>
      <p className="consent-tip">
        <WifiOff size={16} aria-hidden="true" />
        <span>{t('consent.offlineTip')}</span>
      </p>
      <div className="consent-check">
        <input id={checkId} type="checkbox" checked={ticked} onChange={(event) => setTicked(event.target.checked)} />
        <label htmlFor={checkId}>{t('consent.check')}</label>
      </div>
    </Dialog>
  );
}
